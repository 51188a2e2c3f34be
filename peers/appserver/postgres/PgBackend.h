#pragma once

#include "peers/appserver/backend/Database.h"

// The database on a PostgreSQL server, each client link with a connection of its own.
// Several servers may share it.
class PgBackend final : public Backend {
public:
    explicit PgBackend(QString conninfo)
        : m_conninfo(std::move(conninfo))
    {
    }

    QString name() const override;
    // Fills the database when it holds no table yet (in one transaction, so a second server
    // starting at the same time waits and then finds it filled).
    bool prepareDemo(int goods, bool *created, QString *why) override;
    void reportMissing() const override;
    std::unique_ptr<Database> connect() const override;

private:
    QString m_conninfo;
};
