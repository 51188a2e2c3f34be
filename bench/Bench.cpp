/*
 * Holds what the benchmarks share: the registries of benchmarks and children, the verdict on
 * targets, child runs and memory figures from /proc. Registrars fill the registries during static
 * initialisation, and benchmarks() and child() read them later. A missed target is remembered for
 * the whole process, which is what allTargetsMet() reports.
 */
#include "bench/Bench.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFile>
#include <QMap>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Function-local, so that registrars of other files may run first.
QMap<QString, Bench::Function> &benchRegistry()
{
    static QMap<QString, Bench::Function> registry;
    return registry;
}
QMap<QString, Bench::ChildFunction> &childRegistry()
{
    static QMap<QString, Bench::ChildFunction> registry;
    return registry;
}
bool missed = false;

} // namespace

Bench::Registrar::Registrar(const char *name, Function function)
{
    benchRegistry().insert(QString::fromLatin1(name), std::move(function));
}

Bench::ChildRegistrar::ChildRegistrar(const char *name, ChildFunction function)
{
    childRegistry().insert(QString::fromLatin1(name), std::move(function));
}

QList<Bench::Entry> Bench::benchmarks()
{
    QList<Entry> list;
    // QMap iterates in key order, which gives the list its order by name. A name registered twice
    // appears once, with the later function.
    for (auto it = benchRegistry().cbegin(); it != benchRegistry().cend(); ++it)
        list.append({it.key(), it.value()});
    return list;
}

Bench::ChildFunction Bench::child(const QString &name)
{
    // An unknown name gives an empty function, so test the result before calling it.
    return childRegistry().value(name);
}

void Bench::print(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

bool Bench::target(const QString &what, double measured, double limit)
{
    // A NaN ratio, as from 0 / 0, compares false and therefore counts as a miss.
    const bool met = measured <= limit;
    missed = missed || !met;
    print(u"  %1 %2: %3 (target <= %4)"_s.arg(met ? u"PASS"_s : u"MISS"_s, what)
              .arg(measured, 0, 'f', 2)
              .arg(limit, 0, 'f', 2));
    return met;
}

bool Bench::allTargetsMet()
{
    return !missed;
}

QByteArray Bench::runChild(const QString &name, const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), QStringList{u"--child"_s, name} + args);
    // The exit code means something only after a normal exit, so the status is tested first. The
    // wait is limited to ten minutes.
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        throw Failure(u"the child %1 failed (exit %2)"_s.arg(name).arg(process.exitCode()));
    return process.readAllStandardOutput();
}

namespace {
QString procFile(qint64 pid, const char *name)
{
    return u"/proc/%1/%2"_s.arg(pid ? QString::number(pid) : u"self"_s, QLatin1StringView(name));
}
} // namespace

double Bench::median(QList<double> figures)
{
    if (figures.isEmpty())
        return 0;
    std::sort(figures.begin(), figures.end());
    const qsizetype n = figures.size();
    // The sorted figures 1, 2, 3, 4 give (2 + 3) / 2 = 2.5; 1, 2, 3 give the middle one, 2.
    return n % 2 ? figures[n / 2] : (figures[n / 2 - 1] + figures[n / 2]) / 2;
}

qint64 Bench::statusKb(const char *key, qint64 pid)
{
    QFile status(procFile(pid, "status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // For the key "VmRSS:", a line "VmRSS:   5120 kB" is cut to "5120 kB" and gives 5120. The key
    // needs its colon, or the number would not come first. A key that is not found gives -1, like
    // a file that cannot be opened.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

void Bench::resetPeak(qint64 pid)
{
    QFile clear(procFile(pid, "clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        throw Failure(u"cannot reset the peak memory (/proc/self/clear_refs)"_s);
}
