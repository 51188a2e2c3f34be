/*
 * Wraps SQLite's C calls so that failures surface as SqlFailure carrying SQLite's own message,
 * except in opening, which returns false and a reason. A statement is prepared in its constructor,
 * then bound, stepped until step returns false, and reset before it is bound again. The database
 * handle must be open before statements are made on it. Restrictions on file access are set on the
 * handle and take effect while later statements are prepared, so they show up as a failed
 * constructor or exec.
 */
#include "peers/appserver/sqlite/SqliteDb.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

SqlStatement::SqlStatement(sqlite3 *db, const QByteArray &sql)
{
    const int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw SqlFailure(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    // Text holding only blanks or comments prepares without an error yet yields no statement.
    if (!m_stmt)
        throw SqlFailure(u"empty statement"_s);
}

SqlStatement &SqlStatement::operator=(SqlStatement &&other) noexcept
{
    if (this != &other) {
        // The statement held so far is finalized first, or it would leak; finalizing null does
        // nothing.
        sqlite3_finalize(m_stmt);
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

void SqlStatement::bind(int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        rc = sqlite3_bind_null(m_stmt, index);
        break;
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
        break;
    case QMetaType::Double:
        rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, needed because the local array is
        // gone before the statement is stepped.
        rc = sqlite3_bind_blob64(m_stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                 SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        rc = sqlite3_bind_text64(m_stmt, index, text.constData(), sqlite3_uint64(text.size()),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    }
    if (rc != SQLITE_OK)
        throw SqlFailure(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_stmt))));
}

bool SqlStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw SqlFailure(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_stmt))));
}

// Resetting alone keeps the old bindings, so they are cleared too: a parameter not bound next time
// reads as null instead of the previous call's value.
void SqlStatement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

namespace {

int keepToTheDatabase(void *, int action, const char *first, const char *second, const char *,
                      const char *)
{
    switch (action) {
    case SQLITE_ATTACH:
        // A plain vacuum attaches a temporary database without a name.
        return first && *first ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_FUNCTION:
        return second && sqlite3_stricmp(second, "load_extension") == 0 ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_PRAGMA:
        return first && (sqlite3_stricmp(first, "temp_store_directory") == 0 ||
                         sqlite3_stricmp(first, "data_store_directory") == 0)
                   ? SQLITE_DENY
                   : SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

} // namespace

void SqliteDb::refuseFileStatements()
{
    sqlite3_set_authorizer(m_db, keepToTheDatabase, nullptr);
}

bool SqliteDb::open(const QString &path, bool create, QString *why)
{
    close();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (create)
        flags |= SQLITE_OPEN_CREATE;
    // Must precede the error handling below: a failed open can still leave a handle, which
    // supplies the message and has to be closed.
    const QByteArray name = QFile::encodeName(path);
    int rc = sqlite3_open_v2(name.constData(), &m_db, flags, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, 5000);
        // A directory or a file that is not a database opens fine and fails on first use.
        rc = sqlite3_exec(m_db, "select count(*) from sqlite_schema", nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK) {
        // Reads come straight from the mapped file instead of a copy per page.
        const QByteArray pragma =
            "pragma mmap_size = " + QByteArray::number(mapSize(QFileInfo(path).size()));
        // The result is ignored, since a database without the map still works.
        sqlite3_exec(m_db, pragma.constData(), nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        if (why)
            *why = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : u"out of memory"_s;
        close();
        return false;
    }
    return true;
}

// Adds a quarter, rounds up to whole mebibytes, then clamps. A 10 MiB file gives 12.5, rounded to
// 13 MiB; an empty file gives 1 MiB; 40 MiB would give 50 and is cut to 48.
qint64 SqliteDb::mapSize(qint64 fileSize)
{
    // Room for the database to grow by a quarter before it outgrows the map.
    constexpr qint64 mebibyte = 1024 * 1024;
    const qint64 wanted = (fileSize + fileSize / 4 + mebibyte - 1) / mebibyte * mebibyte;
    return qBound(mebibyte, wanted, MaxMapSize);
}

void SqliteDb::close()
{
    // With the v2 call, a handle that still has unfinalized statements is released when the last
    // of them goes.
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

// Execution stops at the first failing statement; what ran before it is not undone here, so
// callers needing all or nothing send their own begin and rollback.
void SqliteDb::exec(const QByteArray &sql)
{
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
        // SQLite allocated the message, so it is freed once copied and before the throw.
        sqlite3_free(message);
        throw SqlFailure(text);
    }
}

QString SqliteDb::errorMessage() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
}
