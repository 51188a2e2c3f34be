/*
 * Serves one SQLite file: fills a new demo database or upgrades an existing one, keeps the change
 * records and hands out client connections. SqliteDemoStore lets the demo loader write through a
 * SqliteDb, while the transaction around it is opened and committed by the caller. Work on the
 * existing file goes through onDatabase, which opens a handle for that one task. A SqlFailure
 * raised during the work ends here as false with a reason.
 */
#include "peers/appserver/sqlite/SqliteBackend.h"

#include "peers/appserver/ServerLog.h"
#include "peers/appserver/demo/DemoDatabase.h"
#include "peers/appserver/demo/DemoGoods.h"
#include "peers/appserver/demo/DemoStore.h"
#include "peers/appserver/sqlite/SqliteChangeTracking.h"
#include "peers/appserver/sqlite/SqliteDatabase.h"
#include "peers/appserver/sqlite/SqliteDb.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Borrows the database handle, which must outlive the store. The statement for goods is kept
// between calls, whereas the other methods prepare one per call.
class SqliteDemoStore final : public DemoStore {
public:
    explicit SqliteDemoStore(SqliteDb &db)
        : m_db(db)
    {
    }

    void script(const QByteArray &sql) override { m_db.exec(sql); }

    QList<QStringList> rows(const char *sql) override
    {
        // Every column is read as text, whatever its type; an SQL null becomes a null QString.
        SqlStatement statement(m_db.handle(), sql);
        QList<QStringList> rows;
        const int count = sqlite3_column_count(statement.get());
        while (statement.step()) {
            QStringList row;
            for (int c = 0; c < count; ++c)
                row.append(QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(statement.get(), c))));
            rows.append(row);
        }
        return rows;
    }

    void exec(const char *sql, const QVariantList &params) override
    {
        SqlStatement statement(m_db.handle(), sql);
        // SQLite numbers parameters from 1, the list from 0.
        for (qsizetype i = 0; i < params.size(); ++i)
            statement.bind(int(i + 1), params[i]);
        while (statement.step()) {
        }
    }

    QStringList columns(const char *table) override
    {
        SqlStatement statement(m_db.handle(), "select name from pragma_table_info(?1)");
        statement.bind(1, QString::fromLatin1(table));
        QStringList names;
        while (statement.step())
            names.append(QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(statement.get(), 0))));
        return names;
    }

    // The names are our own constants, never outside input.
    void addColumn(const char *table, const char *column, const char *type) override
    {
        m_db.exec(QByteArray("alter table ") + table + " add column " + column + ' ' + type);
    }

    void addGoods(const DemoGoods::Row &goods) override
    {
        // Prepared for the first row and reused for the rest, which saves a parse per row. The
        // insert names no columns, so its 21 values (19 parameters and two constants) must match
        // the table's columns in number and order.
        if (!m_insert)
            m_insert.emplace(
                m_db.handle(),
                "insert into CD_SpList values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, '件', ?9, "
                "?10, ?11, ?12, '1', ?13, ?14, ?15, ?16, ?17, ?18, ?19)");
        sqlite3_stmt *stmt = m_insert->get();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so they need not stay alive until the
        // step.
        const auto text = [stmt](int index, const QByteArray &value) {
            sqlite3_bind_text(stmt, index, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        };
        text(1, goods.spdm);
        text(2, goods.kh);
        text(3, goods.name);
        text(4, goods.colourCode);
        text(5, goods.colourName);
        text(6, goods.sizeCode);
        text(7, goods.sizeName);
        text(8, goods.typeCode);
        text(9, goods.barCode);
        sqlite3_bind_double(stmt, 10, goods.price);
        // The order matters: the eight numbers fill parameters 11 to 18, between the price at 10
        // and the creation time at 19.
        const int numbers[] = {goods.season, goods.fabric, goods.year,   goods.style,
                               goods.gender, goods.line,   goods.origin, goods.isUse};
        for (int i = 0; i < int(std::size(numbers)); ++i)
            sqlite3_bind_int(stmt, 11 + i, numbers[i]);
        text(19, goods.created);
        m_insert->step();
        // Without the reset the next row could not be bound. Old bindings survive it, but each
        // call binds all 19 again.
        sqlite3_reset(stmt);
    }

    // Must come before the handle is closed: in prepareDemo the store is still in scope at
    // db.close(), and its statement belongs to that handle.
    void finishGoods() override { m_insert.reset(); }

private:
    SqliteDb &m_db;
    std::optional<SqlStatement> m_insert;
};

void removeLeftovers(const QString &path)
{
    // The empty suffix stands for the database file itself; the others are the files SQLite keeps
    // beside it. A file that does not exist is no error.
    for (const auto *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QString::fromLatin1(suffix));
}

} // namespace

bool SqliteBackend::prepareDemo(int goods, bool *created, QStringList *upgraded, QString *why)
{
    *created = false;
    if (QFileInfo::exists(m_path))
        return upgradeDemo(upgraded, why);
    const QString building = m_path + u".tmp"_s;
    // A run that was stopped midway may have left a partial file, and its tables would collide
    // with the load.
    removeLeftovers(building);
    try {
        SqliteDb db;
        if (!db.open(building, true, why))
            return false;
        // A file that is renamed into place only when complete needs no journal on the way.
        db.exec("pragma journal_mode = off; pragma synchronous = off;");
        // One transaction for the whole load, as a commit per row would be far slower.
        db.exec("begin");
        SqliteDemoStore store(db);
        DemoDatabase::load(store, goods);
        db.exec("commit");
        // Readers never wait for a writer.
        db.exec("pragma journal_mode = wal");
        // Closed before the rename: closing the last handle moves the write-ahead log into the
        // main file, and only the main file is renamed.
        db.close();
    } catch (const SqlFailure &failure) {
        if (why)
            *why = failure.message();
        // The handle is already gone here, since leaving the try block destroyed it, so the files
        // are no longer in use.
        removeLeftovers(building);
        return false;
    }
    if (std::rename(QFile::encodeName(building).constData(),
                    QFile::encodeName(m_path).constData()) != 0) {
        if (why)
            *why = u"cannot rename %1 into place"_s.arg(building);
        removeLeftovers(building);
        return false;
    }
    *created = true;
    return true;
}

bool SqliteBackend::upgradeDemo(QStringList *upgraded, QString *why)
{
    return onDatabase(
        [upgraded](SqliteDb &db) {
            // Takes the write lock at once, so no other writer can change the columns between the
            // look at them and the alteration.
            db.exec("begin immediate");
            SqliteDemoStore store(db);
            *upgraded = DemoDatabase::upgrade(store);
            db.exec("commit");
        },
        why);
}

void SqliteBackend::reportMissing() const
{
    if (!QFileInfo::exists(m_path))
        ServerLog::line(u"the database %1 does not exist"_s.arg(m_path));
}

std::unique_ptr<Database> SqliteBackend::connect() const
{
    return std::make_unique<SqliteDatabase>(m_path, m_statementTimeout, m_changed);
}

bool SqliteBackend::onDatabase(const std::function<void(SqliteDb &)> &work, QString *why) const
{
    // A handle for this call only, so no statement or transaction is shared with the client links.
    SqliteDb db;
    if (!db.open(m_path, false, why))
        return false;
    try {
        // Clients may be writing already: wait for them rather than fail.
        sqlite3_busy_timeout(db.handle(), 10000);
        work(db);
    } catch (const SqlFailure &failure) {
        if (why)
            *why = failure.message();
        return false;
    }
    return true;
}

bool SqliteBackend::prepareChangeTracking(int retentionDays, QString *why)
{
    return onDatabase(
        [retentionDays](SqliteDb &db) {
            // The order matters, as prune reads tables that prepare creates. Each commits its own
            // transaction, so a failing prune leaves the prepared tables and triggers in place.
            SqliteChangeTracking::prepare(db);
            SqliteChangeTracking::prune(db, retentionDays);
        },
        why);
}

bool SqliteBackend::pruneChanges(int retentionDays, QString *why)
{
    return onDatabase([retentionDays](SqliteDb &db) { SqliteChangeTracking::prune(db, retentionDays); },
                      why);
}
