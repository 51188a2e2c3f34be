#pragma once

#include "peers/appserver/backend/Database.h"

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
    bool prepareDemo(int goods, bool *created, QString *why) override;
    void reportMissing() const override;
    std::unique_ptr<Database> connect() const override;

private:
    QString m_path;
};
