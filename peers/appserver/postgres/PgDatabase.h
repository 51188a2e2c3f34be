#pragma once

#include "peers/appserver/backend/Database.h"
#include "peers/appserver/postgres/PgConn.h"
#include "peers/appserver/postgres/PgRows.h"

// One client link's PostgreSQL connection, opened at its first call. A select runs in a
// read-only transaction that is rolled back at its end, so it changes nothing whatever its
// text; its rows come in single-row mode.
class PgDatabase final : public Database {
public:
    PgDatabase(QString conninfo, int statementTimeout);

    bool open() override;
    void update(const QString &sql) override;
    std::shared_ptr<ResultPacket::Stream> select(const QString &sql) override;
    QByteArray procedure(const QString &name, const QString &opId, const QString &mklb) override;

private:
    // Sends one statement in single-row mode inside a read-only transaction, in one round trip.
    std::shared_ptr<PgRows> send(const QByteArray &sql, const QVariantList &params,
                                 const QStringList &names);
    void loadColumns();

    QString m_conninfo;
    int m_statementTimeout;
    PgConn m_conn;
    PgColumns m_columns;
    bool m_columnsStale = true;
};
