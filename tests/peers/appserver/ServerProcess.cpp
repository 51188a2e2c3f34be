/*
 * Runs the server on a test database, learns its port from the line it prints, and gathers its
 * output until it ends. start has to succeed before port or stop is of use.
 */
#include "ServerProcess.h"

#include "support/PostgresCluster.h"
#include "support/ProcessStop.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <csignal>

using namespace Qt::StringLiterals;

ServerProcess::~ServerProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool ServerProcess::start(const QStringList &extraArgs, QString *why)
{
    const QString database = testDatabase(m_dir.filePath(u"wms.db"_s), why);
    if (database.isEmpty())
        return false;
    endWithParent(m_process);
    m_process.start(QStringLiteral(WMS_BIN_DIR "/wms-appserver"),
                    QStringList{u"--database"_s, database, u"--demo"_s, u"--port"_s, u"0"_s}
                        + extraArgs);
    static const QRegularExpression ready(u"^listening on 127\\.0\\.0\\.1:(\\d+)\\n"_s);
    QDeadlineTimer deadline(60000);
    while (m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))
           || m_process.state() == QProcess::Running) {
        m_stdout += QString::fromUtf8(m_process.readAllStandardOutput());
        const auto match = ready.match(m_stdout);
        if (match.hasMatch()) {
            m_port = match.captured(1).toInt();
            return true;
        }
        if (deadline.hasExpired())
            break;
    }
    *why = u"no ready line: "_s + m_stdout + QString::fromUtf8(m_process.readAllStandardError());
    return false;
}

bool ServerProcess::stop(int signalNumber)
{
    ::kill(pid_t(m_process.processId()), signalNumber);
    const bool ended = m_process.waitForFinished(10000);
    // Takes what was printed between the ready line and the end.
    m_stdout += QString::fromUtf8(m_process.readAllStandardOutput());
    return ended;
}

QString ServerProcess::standardError()
{
    // Reading empties the process buffer, so the text is added to what earlier calls gathered.
    m_stderr += QString::fromUtf8(m_process.readAllStandardError());
    return m_stderr;
}
