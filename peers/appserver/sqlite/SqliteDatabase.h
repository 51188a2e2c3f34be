#pragma once

#include "peers/appserver/backend/Database.h"
#include "peers/appserver/sqlite/SqliteDb.h"
#include "peers/appserver/sqlite/StatementCache.h"

#include <QDeadlineTimer>

#include <chrono>

// One client link's SQLite handle, opened at its first call, with the statements it
// prepared kept by the text the client sent. A call's statements that run longer than the
// time-out are interrupted (a streamed select's rows count until the last is read).
class SqliteDatabase final : public Database {
public:
    // changed: called after an update call that changed a cached table (may be empty).
    SqliteDatabase(QString path, int statementTimeout, std::function<void()> changed)
        : m_path(std::move(path))
        , m_timeout(std::chrono::seconds(statementTimeout))
        , m_changed(std::move(changed))
    {
    }

    bool open() override;
    void update(const QString &sql) override;
    std::shared_ptr<ResultPacket::Stream> select(const QString &sql,
                                                const QHash<QString, QVariant> &params) override;
    QByteArray procedure(const QString &name, const QString &opId, const QString &mklb) override;

private:
    static int pastDeadline(void *self);
    // The statement timeout counts from the first check inside a statement (a thousand steps
    // in): a short statement reads no clock.
    void startClock() { m_clockRunning = false; }
    void runUpdate(const QString &sql);

    QString m_path;
    std::chrono::milliseconds m_timeout;
    QDeadlineTimer m_deadline{QDeadlineTimer::Forever};
    bool m_clockRunning = false;
    std::function<void()> m_changed;
    bool m_baseChanged = false; // a row of the change log was written by this call
    SqliteDb m_db;
    StatementCache m_statements; // after m_db: finalized before the handle closes
};
