/*
 * Runs wms-appserver as a child process for a benchmark. The constructors fix its CPUs first,
 * because placement takes effect only as the child starts; start() then launches it and blocks
 * until it announces its port, and stop() ends it. The destructor stops it too, so an exception in
 * a benchmark also ends the server.
 */
#include "bench/Bench.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>

#include <csignal>

using namespace Qt::StringLiterals;

Bench::AppServer::AppServer(int cpu)
{
    pinProcess(m_process, cpu);
}

Bench::AppServer::AppServer(const QList<int> &cpus)
{
    pinProcessTo(m_process, cpus);
}

Bench::AppServer::~AppServer()
{
    stop();
}

void Bench::AppServer::start(const QString &database, const QStringList &extraArgs)
{
    // WMS_BENCH_SERVER_LOG=FILE keeps the server's log (each call's duration) for a closer look.
    const QString log = qEnvironmentVariable("WMS_BENCH_SERVER_LOG");
    m_process.setStandardErrorFile(log.isEmpty() ? QProcess::nullDevice() : log);
    QStringList command = QProcess::splitCommand(qEnvironmentVariable("WMS_BENCH_SERVER_WRAPPER"));
    command += QStringList{QCoreApplication::applicationDirPath() + u"/wms-appserver"_s, u"--database"_s,
                           database, u"--demo"_s, u"--port"_s, u"0"_s}
               + extraArgs;
    // Without a wrapper the server path comes first and is the program; with "valgrind
    // --tool=callgrind" valgrind is, and the path becomes its argument.
    const QString program = command.takeFirst();
    m_process.start(program, command);
    static const QRegularExpression ready(u"listening on [0-9.]+:(\\d+)"_s);
    QByteArray output;
    const QDeadlineTimer deadline(120000);
    // A server that exits early ends the wait before the 120 s are up.
    while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        output += m_process.readAllStandardOutput();
        const auto match = ready.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            m_port = match.captured(1).toInt();
            return;
        }
    }
    throw Failure(u"wms-appserver did not start: "_s + QString::fromUtf8(output));
}

void Bench::AppServer::stop()
{
    // processId() is 0 without a process, and kill() on 0 would signal this program's own process
    // group.
    if (m_process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(m_process.processId()), SIGTERM);
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
