#pragma once

#include "peers/appserver/backend/Database.h"
#include "peers/appserver/postgres/PgChangeTracking.h"

class PgConn;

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
    bool prepareDemo(int goods, bool *created, QStringList *upgraded, QString *why) override;
    void reportMissing() const override;
    QString roleReachOfServerFiles() const override;
    std::unique_ptr<Database> connect() const override;
    bool prepareChangeTracking(int retentionDays, QString *why) override;
    bool pruneChanges(int retentionDays, QString *why) override;
    // LISTEN on a connection of its own: changes made through any server arrive here.
    void watchChanges(std::function<void()> changed) override;

private:
    // Opens a connection of the server's own and runs work on it; false with a reason.
    bool onDatabase(const std::function<void(PgConn &)> &work, QString *why) const;

    QString m_conninfo;
    std::unique_ptr<PgChangeListener> m_listener;
};
