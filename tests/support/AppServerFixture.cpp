/*
 * Launches the server program on a database and follows its merged output to learn when it is
 * ready and on which port. The database is chosen once, by usePostgres, setDatabase or the first
 * start, and kept in m_database, so a stop or kill followed by another start serves the same data.
 * Output gathers in m_output, which start clears and both start and waitForOutput extend and
 * search.
 */
#include "support/AppServerFixture.h"
#include "support/PostgresCluster.h"
#include "support/ProcessStop.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

bool AppServerFixture::start(const QStringList &extraArgs, QString *why)
{
    if (m_database.isEmpty()) {
        QString failure;
        m_database = testDatabase(databasePath(), &failure);
        if (m_database.isEmpty()) {
            if (why)
                *why = failure;
            return false;
        }
    }
    QStringList args{u"--database"_s, m_database, u"--demo"_s, u"--port=0"_s};
    args << extraArgs;
    // Text of an earlier run must go, or its ready line would match at once and yield the old
    // port.
    m_output.clear();
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Must come before start(), because the modifier it sets runs in the child as it is launched.
    endWithParent(m_process);
    m_process.start(QStringLiteral(WMS_BIN_DIR "/wms-appserver"), args);
    if (!m_process.waitForStarted(10000)) {
        if (why)
            *why = m_process.errorString();
        return false;
    }
    static const QRegularExpression ready(u"listening on [0-9.]+:(\\d+)"_s);
    // On PostgreSQL the server hears of changes on a link that comes up after it is ready; a
    // change made before that link listens would be announced by nobody.
    const bool announces = m_database.startsWith(u"postgres"_s)
                           && std::any_of(args.cbegin(), args.cend(), [](const QString &arg) {
                                  return arg.startsWith(u"--message-server"_s);
                              });
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        m_output += QString::fromUtf8(m_process.readAll());
        const auto match = ready.match(m_output);
        if (match.hasMatch() && (!announces || m_output.contains(u"listening for base-data changes"_s))) {
            m_port = match.captured(1).toInt();
            return true;
        }
        // A server that exits early ends the wait at once, and its output becomes the reason.
        if (m_process.state() != QProcess::Running)
            break;
    }
    if (why)
        *why = u"server did not report ready: "_s + m_output;
    return false;
}

bool AppServerFixture::waitForOutput(const QString &text, int times, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        m_output += QString::fromUtf8(m_process.readAll());
        // Counts from the server's start, not from this call: if the text has appeared once
        // already, waiting for a new one needs times = 2.
        if (m_output.count(text) >= times)
            return true;
        if (deadline.hasExpired() || m_process.state() != QProcess::Running)
            return false;
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

void AppServerFixture::stop()
{
    stopProcess(m_process);
}

void AppServerFixture::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

bool AppServerFixture::usePostgres(QString *why)
{
    PostgresCluster *cluster = PostgresCluster::shared(why);
    // On failure m_database stays empty, so a later start would choose a database by itself.
    m_database = cluster ? cluster->createDatabase(why) : QString();
    return !m_database.isEmpty();
}

bool AppServerFixture::exec(const QString &sql) const
{
    if (testingPostgres())
        return PostgresCluster::exec(m_database, sql);
    QProcess sqlite;
    // The server may hold a lock for a moment (a write, the checkpoint of a closing connection).
    sqlite.start(u"sqlite3"_s, {u"-batch"_s, u"-cmd"_s, u".timeout 5000"_s,
                                m_database.isEmpty() ? databasePath() : m_database, sql});
    return sqlite.waitForFinished(30000) && sqlite.exitStatus() == QProcess::NormalExit
           && sqlite.exitCode() == 0;
}
