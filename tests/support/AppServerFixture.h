#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Runs the real wms-appserver on a temporary SQLite file and an ephemeral port of 127.0.0.1;
// with WMS_TEST_DATABASE=postgresql on a new database of the test's private PostgreSQL.
class AppServerFixture final {
public:
    AppServerFixture() = default;
    ~AppServerFixture() { stop(); }

    // Starts the server with the demo database (created at first start). Extra arguments are
    // appended (e.g. {"--goods", "1000"}). Returns false, with a reason, when it did not come up
    // (with --message-server on PostgreSQL: until it listens for changes too).
    bool start(const QStringList &extraArgs = {}, QString *why = nullptr);
    void stop(); // SIGTERM, then wait
    void kill(); // SIGKILL, no cleanup
    bool running() const { return m_process.state() == QProcess::Running; }

    int port() const { return m_port; }
    QString databasePath() const { return m_dir.filePath(QStringLiteral("wms.db")); }
    // What --database names: the file, or a PostgreSQL connection string.
    QString database() const { return m_database; }
    // Before the first start: serve this database (another fixture's) instead of a new one.
    void setDatabase(const QString &database) { m_database = database; }
    // Before the first start: serve a new database of the test's private PostgreSQL, whatever
    // WMS_TEST_DATABASE says; false with a reason when the cluster cannot start.
    bool usePostgres(QString *why);
    // Everything the server wrote so far.
    QString output() const { return m_output; }
    // Reads the server's output until text has appeared `times` times (bounded).
    bool waitForOutput(const QString &text, int times = 1, int timeoutMs = 30000);

    // Runs one statement on the server's database directly (sqlite3 shell or libpq), for set-up.
    bool exec(const QString &sql) const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_output;
    QString m_database;
    int m_port = 0;
};
