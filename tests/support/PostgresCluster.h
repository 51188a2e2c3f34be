#pragma once

#include <QString>

#include <sys/types.h>

// A private PostgreSQL server for one test program: initdb into a temporary folder, the
// server listening only on a Unix socket in that folder (no TCP port to clash with other
// tests). A small shell guard started with it stops the server and removes the folder as
// soon as the test process ends, however it ends: the guard waits for the end of a pipe that
// only the test holds. As root (initdb and postgres refuse root) both run as user nobody.
class PostgresCluster final {
public:
    // The cluster of this test program, started at the first call; null with a reason when
    // it could not start (the test then fails).
    static PostgresCluster *shared(QString *why);

    ~PostgresCluster();
    PostgresCluster(const PostgresCluster &) = delete;
    PostgresCluster &operator=(const PostgresCluster &) = delete;

    // Where initdb, postgres and psql are: pg_config's bindir, else the newest Debian one.
    static QString binDir();
    // The folder of the server's socket (the host of its connection strings).
    QString socketDir() const { return m_dir; }
    // The libpq connection string (a postgresql:// URI) of a database of this cluster, as
    // the role that owns the test databases and nothing more (no superuser).
    QString conninfo(const QString &database) const;
    // The same as the cluster's superuser, for what only it may do.
    QString adminConninfo(const QString &database) const;
    // A new, empty database owned by the role of conninfo(); its connection string, or an
    // empty text with a reason.
    QString createDatabase(QString *why);
    // One statement on the database of a connection string, for set-up; false with the
    // server's message.
    static bool exec(const QString &conninfo, const QString &sql, QString *why = nullptr);

private:
    PostgresCluster() = default;
    bool start(QString *why);
    QString conninfoAs(const QString &role, const QString &database) const;
    void stop();

    QString m_dir;
    pid_t m_guard = -1;
    int m_guardPipe = -1;
    int m_databases = 0;
};

// The database the appserver tests run against: a new PostgreSQL database of the shared
// cluster when WMS_TEST_DATABASE is "postgresql", else the SQLite file given. Empty with a
// reason when the cluster cannot start.
QString testDatabase(const QString &sqliteFile, QString *why);
bool testingPostgres();
