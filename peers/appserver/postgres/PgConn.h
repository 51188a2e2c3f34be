#pragma once

#include "peers/appserver/backend/ForcedResult.h"
#include "peers/appserver/postgres/PgStatements.h"
#include "peers/appserver/sql/SqlFailure.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <libpq-fe.h>
#include <memory>

struct PgResultFree {
    void operator()(PGresult *result) const { PQclear(result); }
};
using PgResult = std::unique_ptr<PGresult, PgResultFree>;

// One libpq connection, used by one thread at a time. The session reads and writes UTF-8,
// dates in ISO form and UTC, and its transactions are read-only unless begun otherwise.
class PgConn final {
public:
    PgConn() = default;
    PgConn(const PgConn &) = delete;
    PgConn &operator=(const PgConn &) = delete;
    ~PgConn() { close(); }

    // No statement runs longer than timeoutSeconds; 0 for no limit (building the demo data).
    bool open(const QString &conninfo, QString *why, int timeoutSeconds);
    void close();
    // Connected, and the link did not break since.
    bool isOpen() const { return m_conn && PQstatus(m_conn) == CONNECTION_OK; }
    PGconn *handle() const { return m_conn; }
    // What gives the connection's role rights over the database server's files and programs
    // (copy ... to program, pg_read_file, copy ... to a file): "a superuser" or "a member of
    // pg_read_server_files" (and the like); empty when nothing does. Raises SqlFailure.
    QString roleReachOfServerFiles();

    // One statement; parameters as text, an invalid QVariant as null. Raises SqlFailure.
    PgResult exec(const QByteArray &sql, const QVariantList &params = {});
    // Statements of our own, several in one text (simple protocol). Raises SqlFailure.
    void script(const QByteArray &sql);
    // Ends an open transaction, whatever state it is in; never raises.
    void rollback();
    // A statement that reads, its rows to come one at a time; gives its first result. A text
    // without parameters goes by the simple protocol where its quoting reads the same to
    // PostgreSQL as to our lexer, otherwise by the extended one, which takes no second
    // statement; a text sent again goes as a prepared statement. The caller reads the rest
    // of the results up to the null one. Raises SqlFailure when it cannot be sent.
    PgResult sendSelect(const QByteArray &sql, const QVariantList &params);
    // Statements that may write, in one read-write transaction and one round trip: all of
    // them or none. Raises SqlFailure with the first failure.
    void execWritable(const QList<QByteArray> &statements);
    // Sets the session read-only again if a statement turned that off (the server reports
    // the setting whenever it changes). Raises SqlFailure.
    void keepReadOnly();
    // Raises SqlFailure unless the result is one of success; wms_result(n) sets `forced`.
    void check(const PGresult *result, ExecStatusType wanted) const;
    // The text of a value for a statement written here (an identifier or a literal).
    QByteArray quotedName(const QString &name) const { return quoted(name, PQescapeIdentifier); }
    QByteArray quotedLiteral(const QString &text) const { return quoted(text, PQescapeLiteral); }

    ForcedResult *forced = nullptr;

private:
    QByteArray quoted(const QString &text, char *(*escape)(PGconn *, const char *, size_t)) const;
    // Sends it one way or the other; false when libpq could not.
    bool send(const QByteArray &sql, const QVariantList &params, PgStatements::Statement &statement);
    [[noreturn]] void fail(); // closes the connection and raises its error
    void deallocate(const QByteArray &name);

    PGconn *m_conn = nullptr;
    PgStatements m_statements;
};

// The connection named for the log: its words without a password.
QString pgDisplayName(const QString &conninfo);
