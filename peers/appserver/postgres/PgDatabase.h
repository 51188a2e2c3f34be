#pragma once

#include "peers/appserver/backend/Database.h"
#include "peers/appserver/postgres/PgConn.h"
#include "peers/appserver/postgres/PgRows.h"

// One client link's PostgreSQL connection, opened at its first call. The session is
// read-only, so a select changes nothing whatever its text; an update runs in a read-write
// transaction of its own. A select's rows come in single-row mode.
class PgDatabase final : public Database {
public:
    // allowSuperuser: serve a client's statements also on a role with rights over the
    // database server's files and programs (a superuser, a member of pg_read_server_files...).
    PgDatabase(QString conninfo, int statementTimeout, bool allowSuperuser);

    bool open() override;
    void update(const QString &sql) override;
    std::shared_ptr<ResultPacket::Stream> select(const QString &sql,
                                                const QHash<QString, QVariant> &params) override;
    QByteArray procedure(const QString &name, const QString &opId, const QString &mklb) override;

private:
    // Sends one statement that reads, its rows to come in single-row mode.
    std::shared_ptr<PgRows> send(const QByteArray &sql, const QVariantList &params,
                                 const QStringList &names);
    void loadColumns();
    // The first result of a select is a failure of the link itself, not of the statement.
    bool linkBroke(const PGresult *first) const;
    // The connection still runs a statement (after a failure of one).
    bool answers();
    // A new connection after a broken one; raises SqlFailure when it cannot be opened.
    void reopen();

    QString m_conninfo;
    int m_statementTimeout;
    bool m_allowSuperuser;
    PgConn m_conn;
    PgColumns m_columns;
    bool m_columnsStale = true;
};
