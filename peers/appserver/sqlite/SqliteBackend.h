#pragma once

#include "peers/appserver/backend/Database.h"

class SqliteDb;

// The database in one SQLite file, each client link with its own handle.
class SqliteBackend final : public Backend {
public:
    explicit SqliteBackend(QString path)
        : m_path(std::move(path))
    {
    }

    QString name() const override { return m_path; }
    // Creates the file when it does not exist: built beside it and renamed into place, so
    // that a half-built file never takes its name.
    bool prepareDemo(int goods, bool *created, QStringList *upgraded, QString *why) override;
    void reportMissing() const override;
    std::unique_ptr<Database> connect() const override;
    bool prepareChangeTracking(int retentionDays, QString *why) override;
    bool pruneChanges(int retentionDays, QString *why) override;
    // Writes of this server's calls are all SQLite sees; other programs' go unnoticed.
    void watchChanges(std::function<void()> changed) override { m_changed = std::move(changed); }

private:
    // An existing demo database brought up to this build's columns.
    bool upgradeDemo(QStringList *upgraded, QString *why);
    // Opens the file and runs work on it; false with a reason.
    bool onDatabase(const std::function<void(SqliteDb &)> &work, QString *why) const;

    QString m_path;
    std::function<void()> m_changed;
};
