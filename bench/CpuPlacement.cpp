/*
 * Keeps threads and processes to chosen CPUs through Linux affinity masks. The single-CPU calls
 * turn their number into a list for the calls that take a set, and setOf() makes the mask. A
 * process about to start gets its mask in the child, a running one through its pid.
 */
#include "bench/Bench.h"

#include <sched.h>

using namespace Qt::StringLiterals;

namespace {

cpu_set_t setOf(const QList<int> &cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus)
        CPU_SET(cpu, &set);
    return set;
}

} // namespace

// The list is read at the first call and kept, so that call has to come before the calling thread
// is pinned.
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
    pinThisThreadTo(cpu >= 0 ? QList<int>{cpu} : allowedCpus());
}

void Bench::pinThisThreadTo(const QList<int> &cpus)
{
    const cpu_set_t set = setOf(cpus);
    if (::sched_setaffinity(0, sizeof set, &set) != 0)
        throw Failure(u"cannot keep this thread to CPUs %1"_s.arg(cpus.size()));
}

void Bench::pinProcess(QProcess &process, int cpu)
{
    pinProcessTo(process, cpu >= 0 ? QList<int>{cpu} : QList<int>{});
}

void Bench::pinProcessTo(QProcess &process, const QList<int> &cpus)
{
    // Without a modifier the child inherits the mask of the thread that starts it.
    if (cpus.isEmpty()) {
        process.setChildProcessModifier({});
        return;
    }
    // Set in the child before it runs the program: every thread it starts inherits it.
    const cpu_set_t set = setOf(cpus);
    // The mask is captured by value because the modifier runs later, between fork and exec.
    process.setChildProcessModifier([set] { ::sched_setaffinity(0, sizeof set, &set); });
}

void Bench::pinRunningProcess(qint64 pid, const QList<int> &cpus)
{
    // Only the thread whose id is pid changes; threads already running keep their masks.
    const cpu_set_t set = setOf(cpus.isEmpty() ? allowedCpus() : cpus);
    if (::sched_setaffinity(pid_t(pid), sizeof set, &set) != 0)
        throw Failure(u"cannot keep process %1 to its CPUs"_s.arg(pid));
}
