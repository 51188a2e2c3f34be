#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

// wms-bench: measured figures and targets, one run on one machine. A benchmark is a function
// registered by name:
//
//     BENCH(roundtrip) { ... Bench::target(u"..."_s, measured, 2.0); }
//
// A benchmark that must measure a client on its own (peak memory) registers a child entry
// with BENCH_CHILD(name) and starts it with Bench::runChild().
namespace Bench {

// Raised by a benchmark that cannot run; the program reports it and goes on.
class Failure final : public std::runtime_error {
public:
    explicit Failure(const QString &text) : std::runtime_error(text.toStdString()) {}
};

using Function = std::function<void()>;
using ChildFunction = std::function<int(const QStringList &args)>;

struct Registrar {
    Registrar(const char *name, Function function);
};
struct ChildRegistrar {
    ChildRegistrar(const char *name, ChildFunction function);
};

struct Entry {
    QString name;
    Function function;
};
QList<Entry> benchmarks(); // by name
ChildFunction child(const QString &name);

// One line of figures on stdout.
void print(const QString &line);
// Prints the target as "PASS" or "MISS" with its figure; true when met (measured <= limit).
bool target(const QString &what, double measured, double limit);
bool allTargetsMet();

// Runs this program as the child `name`; its standard output comes back.
QByteArray runChild(const QString &name, const QStringList &args);

// Memory of this process (or of process pid) from /proc/<pid>/status, in KiB ("VmRSS:",
// "VmHWM:" the peak resident size of the whole process).
qint64 statusKb(const char *key, qint64 pid = 0);
// Starts the peak (VmHWM) anew from the current resident size.
void resetPeak(qint64 pid = 0);

// The median of the figures of several runs.
double median(QList<double> figures);

// Where processes run. The CPUs this process may use, in order; this thread kept to one
// of them (-1: to all of them again); a process about to start kept to one (-1: free), all
// its threads with it.
QList<int> allowedCpus();
void pinThisThread(int cpu);
void pinProcess(QProcess &process, int cpu);
// The same with a set of CPUs (empty: free); a running process keeps it for the threads and
// children it starts later.
void pinThisThreadTo(const QList<int> &cpus);
void pinProcessTo(QProcess &process, const QList<int> &cpus);
void pinRunningProcess(qint64 pid, const QList<int> &cpus);

// The real wms-appserver from this program's folder, on the given database, on a free port
// of 127.0.0.1. Its log is discarded. WMS_BENCH_SERVER_WRAPPER puts a command before it
// (valgrind --tool=callgrind, say).
class AppServer final {
public:
    explicit AppServer(int cpu = -1); // -1: where the scheduler puts it
    explicit AppServer(const QList<int> &cpus);
    ~AppServer();
    void start(const QString &database, const QStringList &extraArgs = {}); // raises Failure
    int port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    void stop();

private:
    QProcess m_process;
    int m_port = 0;
};

} // namespace Bench

#define BENCH(name)                                                                        \
    static void bench_##name();                                                            \
    static const Bench::Registrar benchRegistrar_##name(#name, bench_##name);              \
    static void bench_##name()

#define BENCH_CHILD(name)                                                                  \
    static int benchChild_##name(const QStringList &args);                                 \
    static const Bench::ChildRegistrar benchChildRegistrar_##name(#name, benchChild_##name); \
    static int benchChild_##name(const QStringList &args)
