#pragma once

#include "peers/appserver/backend/Database.h"
#include "peers/appserver/sqlite/SqliteDb.h"
#include "peers/appserver/sqlite/StatementCache.h"

// One client link's SQLite handle, opened at its first call, with the statements it
// prepared kept by the text the client sent.
class SqliteDatabase final : public Database {
public:
    explicit SqliteDatabase(QString path)
        : m_path(std::move(path))
    {
    }

    bool open() override;
    void update(const QString &sql) override;
    std::shared_ptr<ResultPacket::Stream> select(const QString &sql) override;
    QByteArray procedure(const QString &name, const QString &opId, const QString &mklb) override;

private:
    QString m_path;
    SqliteDb m_db;
    StatementCache m_statements; // after m_db: finalized before the handle closes
};
