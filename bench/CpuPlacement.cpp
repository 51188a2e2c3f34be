#include "bench/Bench.h"

#include <sched.h>

using namespace Qt::StringLiterals;

namespace {

cpu_set_t onlyCpu(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return set;
}

} // namespace

QList<int> Bench::allowedCpus()
{
    // What this process was allowed when it started: the main thread may be pinned since.
    static const QList<int> cpus = [] {
        QList<int> list;
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(0, sizeof set, &set) == 0) {
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                if (CPU_ISSET(cpu, &set))
                    list.append(cpu);
        }
        return list;
    }();
    return cpus;
}

void Bench::pinThisThread(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (cpu >= 0)
        set = onlyCpu(cpu);
    else
        for (int allowed : allowedCpus())
            CPU_SET(allowed, &set);
    if (::sched_setaffinity(0, sizeof set, &set) != 0)
        throw Failure(u"cannot keep this thread to CPU %1"_s.arg(cpu));
}

void Bench::pinProcess(QProcess &process, int cpu)
{
    if (cpu < 0) {
        process.setChildProcessModifier({});
        return;
    }
    // Set in the child before it runs the program: every thread it starts inherits it.
    process.setChildProcessModifier([cpu] {
        const cpu_set_t set = onlyCpu(cpu);
        ::sched_setaffinity(0, sizeof set, &set);
    });
}
