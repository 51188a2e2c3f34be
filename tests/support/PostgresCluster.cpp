#include "support/PostgresCluster.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <libpq-fe.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The cluster's own superuser sets the cluster up; the servers and tests work as a role that
// owns its databases and nothing more, as a real installation should.
constexpr const char *superuser = "wms_admin";
constexpr const char *appRole = "wms";
constexpr int socketPort = 5432; // names the socket file in our own folder

} // namespace

// A folder counts only if it holds initdb, since pg_config can be installed without the server
// programs. The fallback walks the version folders in reverse name order, so 16 is tried before
// 15.
QString PostgresCluster::binDir()
{
    QProcess config;
    config.start(u"pg_config"_s, {u"--bindir"_s});
    if (config.waitForFinished(10000) && config.exitCode() == 0) {
        const QString dir = QString::fromLocal8Bit(config.readAllStandardOutput()).trimmed();
        if (QFile::exists(dir + u"/initdb"_s))
            return dir;
    }
    const QStringList versions =
        QDir(u"/usr/lib/postgresql"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
        const QString dir = u"/usr/lib/postgresql/%1/bin"_s.arg(*it);
        if (QFile::exists(dir + u"/initdb"_s))
            return dir;
    }
    return {};
}

namespace {

// initdb and postgres refuse to run as root: then they run as nobody.
QStringList asServerUser(const QStringList &command)
{
    if (geteuid() != 0)
        return command;
    const passwd *nobody = getpwnam("nobody");
    const QString uid = QString::number(nobody ? nobody->pw_uid : 65534);
    const QString gid = QString::number(nobody ? nobody->pw_gid : 65534);
    // The -- ends setpriv's own options, so that -D and the rest reach the wrapped command.
    return QStringList{u"setpriv"_s, u"--reuid="_s + uid, u"--regid="_s + gid, u"--clear-groups"_s,
                       u"--"_s} +
           command;
}

bool giveToServerUser(const QString &path)
{
    if (geteuid() != 0)
        return true;
    const passwd *nobody = getpwnam("nobody");
    return nobody &&
           ::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) == 0;
}

// Where the cluster's folder goes. As root the server runs as nobody, who may not reach a
// private TMPDIR; and the socket's path must fit a Unix socket address (107 bytes), which a
// deep TMPDIR of a CI runner can exceed.
QString clusterParent()
{
    const QString temp = QDir::tempPath();
    // The literal's sizeof is 29, its terminating zero included. A temporary path of 71 bytes
    // gives 100 and is kept; one of 72 gives 101 and moves the cluster to /tmp.
    const qsizetype socketPath =
        QFile::encodeName(temp).size() + qsizetype(sizeof "/wms-pg-XXXXXX/.s.PGSQL.5432");
    return geteuid() == 0 || socketPath > 100 ? u"/tmp"_s : temp;
}

QString readLog(const QString &dir)
{
    QFile log(dir + u"/postgres.log"_s);
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
}

} // namespace

PostgresCluster *PostgresCluster::shared(QString *why)
{
    static std::unique_ptr<PostgresCluster> cluster;
    static QString failure;
    // A failure is remembered as well as a success, so later callers get the same reason at once
    // instead of repeating the long waits. That is why the text must not stay empty after a failed
    // start.
    if (!cluster && failure.isEmpty()) {
        std::unique_ptr<PostgresCluster> started(new PostgresCluster);
        if (started->start(&failure))
            cluster = std::move(started);
        else if (failure.isEmpty())
            failure = u"PostgreSQL did not start"_s;
    }
    if (!cluster && why)
        *why = failure;
    return cluster.get();
}

PostgresCluster::~PostgresCluster()
{
    stop();
}

bool PostgresCluster::start(QString *why)
{
    const QString bin = binDir();
    if (bin.isEmpty()) {
        *why = u"no PostgreSQL server programs (install postgresql: scripts/install-deps.sh)"_s;
        return false;
    }
    QByteArray pattern = QFile::encodeName(clusterParent() + u"/wms-pg-XXXXXX"_s);
    if (!mkdtemp(pattern.data())) {
        *why = u"cannot make a temporary folder: "_s + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    m_dir = QFile::decodeName(pattern);
    if (!giveToServerUser(m_dir)) {
        *why = u"cannot give %1 to user nobody"_s.arg(m_dir);
        QDir(m_dir).removeRecursively();
        return false;
    }

    QProcess initdb;
    initdb.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList init = asServerUser({bin + u"/initdb"_s, u"-D"_s, m_dir + u"/data"_s, u"-U"_s,
                                           QString::fromLatin1(superuser), u"-A"_s, u"trust"_s,
                                           u"-E"_s, u"UTF8"_s, u"--no-locale"_s, u"-N"_s});
    initdb.start(init.first(), init.mid(1));
    if (!initdb.waitForFinished(120000) || initdb.exitStatus() != QProcess::NormalExit ||
        initdb.exitCode() != 0) {
        *why = u"initdb failed: "_s + QString::fromLocal8Bit(initdb.readAll());
        QDir(m_dir).removeRecursively();
        return false;
    }

    // The guard: the server in the background, then it waits for its standard input (our
    // pipe) to end, stops the server at once and removes the folder.
    const QStringList server = asServerUser(
        {bin + u"/postgres"_s, u"-D"_s, m_dir + u"/data"_s, u"-k"_s, m_dir, u"-p"_s,
         QString::number(socketPort), u"-c"_s, u"listen_addresses="_s, u"-c"_s, u"fsync=off"_s,
         u"-c"_s, u"synchronous_commit=off"_s, u"-c"_s, u"full_page_writes=off"_s, u"-c"_s,
         u"max_connections=500"_s, u"-c"_s, u"shared_buffers=32MB"_s,
         // a failing statement and its error, which may carry a password digest, stay out of
         // the log (wms-appserver logs them masked)
         u"-c"_s, u"log_min_error_statement=panic"_s, u"-c"_s, u"log_min_messages=log"_s});
    const QByteArray script =
        "dir=$1; shift; \"$@\" </dev/null >\"$dir/postgres.log\" 2>&1 & pg=$!; "
        "cat >/dev/null; kill -QUIT $pg 2>/dev/null; wait $pg; rm -rf \"$dir\"";
    std::vector<QByteArray> args{"sh", "-c", script, "wms-pg-guard", QFile::encodeName(m_dir)};
    for (const QString &arg : server)
        args.push_back(arg.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *why = u"no pipe"_s;
        QDir(m_dir).removeRecursively();
        return false;
    }
    m_guard = fork();
    if (m_guard == 0) {
        dup2(fds[0], STDIN_FILENO);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        setpgid(0, 0); // a Ctrl-C meant for the test reaches the guard only through its pipe
        execv("/bin/sh", argv.data());
        _exit(127);
    }
    close(fds[0]);
    m_guardPipe = fds[1];
    if (m_guard < 0) {
        *why = u"cannot start the server"_s;
        stop();
        return false;
    }

    const QByteArray ping = adminConninfo(u"postgres"_s).toUtf8();
    QDeadlineTimer deadline(60000);
    while (PQping(ping.constData()) != PQPING_OK) {
        int status = 0;
        if (deadline.hasExpired() || waitpid(m_guard, &status, WNOHANG) == m_guard) {
            *why = u"PostgreSQL did not come up: "_s + readLog(m_dir);
            stop();
            return false;
        }
        QThread::msleep(20); // polls a condition, bounded by the deadline
    }
    if (!exec(adminConninfo(u"postgres"_s),
              u"create role "_s + QLatin1StringView(appRole) + u" login nosuperuser nocreatedb nocreaterole"_s,
              why)) {
        stop();
        return false;
    }
    return true;
}

void PostgresCluster::stop()
{
    // Closing comes first: the guard ends only after its input does, so waiting before that would
    // block forever. The wait then lasts until the script has removed the folder. Both members are
    // reset, so the destructor can call this again after a failed start.
    if (m_guardPipe >= 0)
        close(m_guardPipe);
    m_guardPipe = -1;
    if (m_guard > 0) {
        int status = 0;
        waitpid(m_guard, &status, 0);
    }
    m_guard = -1;
}

QString PostgresCluster::conninfo(const QString &database) const
{
    return conninfoAs(QString::fromLatin1(appRole), database);
}

QString PostgresCluster::adminConninfo(const QString &database) const
{
    return conninfoAs(QString::fromLatin1(superuser), database);
}

QString PostgresCluster::conninfoAs(const QString &role, const QString &database) const
{
    // The socket folder as host, its slashes written %2F: no arg() after it.
    return u"postgresql://"_s + role + u'@' +
           QString::fromLatin1(QUrl::toPercentEncoding(m_dir)) + u':' +
           QString::number(socketPort) + u'/' + database;
}

bool PostgresCluster::exec(const QString &conninfo, const QString &sql, QString *why)
{
    PGconn *conn = PQconnectdb(conninfo.toUtf8().constData());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (ok) {
        PGresult *result = PQexec(conn, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(result);
        // A statement that returns rows, such as a select, counts as success too.
        ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        PQclear(result);
    }
    // The message belongs to the connection, so it is copied before PQfinish, which is due even
    // when connecting failed.
    if (!ok && why)
        *why = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    PQfinish(conn);
    return ok;
}

QString PostgresCluster::createDatabase(QString *why)
{
    const QString name = u"wms%1"_s.arg(++m_databases);
    if (!exec(adminConninfo(u"postgres"_s),
              u"create database "_s + name + u" owner "_s + QLatin1StringView(appRole), why))
        return {};
    return conninfo(name);
}

bool testingPostgres()
{
    // Unset or any other value, including a different letter case, means SQLite.
    return qEnvironmentVariable("WMS_TEST_DATABASE") == u"postgresql"_s;
}

QString testDatabase(const QString &sqliteFile, QString *why)
{
    if (!testingPostgres())
        return sqliteFile;
    PostgresCluster *cluster = PostgresCluster::shared(why);
    return cluster ? cluster->createDatabase(why) : QString();
}
