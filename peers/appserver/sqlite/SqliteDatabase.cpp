#include "peers/appserver/sqlite/SqliteDatabase.h"

#include "peers/appserver/ServerLog.h"
#include "peers/appserver/sql/BoundParams.h"
#include "peers/appserver/sql/SqlDialect.h"
#include "peers/appserver/sqlite/ServerFunctions.h"
#include "peers/appserver/sqlite/SqliteProcedures.h"
#include "peers/appserver/sqlite/SqliteRows.h"

#include <QScopeGuard>

using namespace Qt::StringLiterals;

bool SqliteDatabase::open()
{
    if (m_db.isOpen())
        return true;
    QString why;
    if (!m_db.open(m_path, false, &why)) {
        ServerLog::line(u"cannot open the database %1: %2"_s.arg(m_path, why));
        return false;
    }
    m_db.refuseFileStatements();
    registerServerFunctions(m_db.handle(), &forced);
    if (m_timeout.count() > 0)
        sqlite3_progress_handler(m_db.handle(), 1000, pastDeadline, this);
    // The tracking triggers write the change log in the tracked row's own transaction.
    sqlite3_update_hook(
        m_db.handle(),
        [](void *self, int, const char *, const char *table, sqlite3_int64) {
            if (sqlite3_stricmp(table, "WMS_RowChange") == 0)
                static_cast<SqliteDatabase *>(self)->m_baseChanged = true;
        },
        this);
    return true;
}

int SqliteDatabase::pastDeadline(void *self)
{
    auto *db = static_cast<SqliteDatabase *>(self);
    if (!std::exchange(db->m_clockRunning, true)) {
        db->m_deadline.setRemainingTime(db->m_timeout);
        return 0;
    }
    return db->m_deadline.hasExpired() ? 1 : 0;
}

void SqliteDatabase::update(const QString &sql)
{
    m_baseChanged = false;
    runUpdate(sql);
    // Committed by now: a statement of its own, or the batch's transaction.
    if (m_baseChanged && m_changed && sqlite3_get_autocommit(m_db.handle()))
        m_changed();
}

void SqliteDatabase::runUpdate(const QString &sql)
{
    startClock();
    CachedStatement cached = m_statements.take(sql);
    if (cached.statement.get()) {
        const auto giveBack = qScopeGuard([&] { m_statements.give(sql, std::move(cached)); });
        while (cached.statement.step()) {
        }
        return;
    }

    const QStringList statements = SqlDialect::translate(sql);
    if (statements.isEmpty())
        throw SqlFailure(u"no statement"_s);
    // A batch runs whole or not at all; a single statement is kept for the next time.
    const bool batch = statements.size() > 1;
    try {
        if (batch)
            m_db.exec("begin");
        for (const QString &text : statements) {
            SqlStatement statement(m_db.handle(), text.toUtf8());
            const auto keep = qScopeGuard([&] {
                if (!batch)
                    m_statements.give(sql, {std::move(statement), {}});
            });
            while (statement.step()) {
            }
        }
        if (batch)
            m_db.exec("commit");
    } catch (const SqlFailure &) {
        if (batch && !sqlite3_get_autocommit(m_db.handle()))
            sqlite3_exec(m_db.handle(), "rollback", nullptr, nullptr, nullptr);
        throw;
    }
}

std::shared_ptr<ResultPacket::Stream> SqliteDatabase::select(const QString &sql,
                                                             const QHash<QString, QVariant> &params)
{
    startClock();
    // The same text with parameters is the same statement: the cache keeps it by the text.
    const QString key = params.isEmpty() ? sql : u"bound:"_s + sql;
    CachedStatement cached = m_statements.take(key);
    QVariantList values;
    const auto prepared = [&] {
        const QStringList statements = SqlDialect::translate(sql);
        if (statements.size() != 1)
            throw SqlFailure(u"a select is exactly one statement"_s);
        return params.isEmpty() ? statements.first()
                                : PositionalParams(statements.first(), params, u'?', &values);
    };
    if (!cached.statement.get()) {
        cached.statement = SqlStatement(m_db.handle(), prepared().toUtf8());
    } else if (!params.isEmpty()) {
        prepared(); // the values in their order
    }
    for (qsizetype i = 0; i < values.size(); ++i)
        cached.statement.bind(int(i + 1), values[i]);
    // A select never changes the database, whatever text it was given.
    sqlite3_stmt *const statement = cached.statement.get();
    if (sqlite3_column_count(statement) == 0 || !sqlite3_stmt_readonly(statement)) {
        m_statements.give(key, std::move(cached));
        throw SqlFailure(u"not a select"_s);
    }
    // The statement goes back to the cache once its rows are sent, whichever way that ends.
    return std::make_shared<SqliteRows>(m_statements, key, std::move(cached));
}

QByteArray SqliteDatabase::procedure(const QString &name, const QString &opId, const QString &mklb)
{
    startClock();
    return SqliteProcedures::run(m_db.handle(), name, opId, mklb);
}
