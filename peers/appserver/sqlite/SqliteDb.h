#pragma once

#include "peers/appserver/sql/SqlFailure.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <sqlite3.h>
#include <utility>

// Small owning wrappers over the SQLite C API, used by one thread at a time.

class SqlStatement final {
public:
    SqlStatement() = default;
    SqlStatement(sqlite3 *db, const QByteArray &sql); // raises SqlFailure
    SqlStatement(SqlStatement &&other) noexcept
        : m_stmt(std::exchange(other.m_stmt, nullptr))
    {
    }
    SqlStatement &operator=(SqlStatement &&other) noexcept;
    ~SqlStatement() { sqlite3_finalize(m_stmt); }

    sqlite3_stmt *get() const { return m_stmt; }
    // Binds 1-based; null, integer, float, text and bytes.
    void bind(int index, const QVariant &value);
    // true while there is a row; raises SqlFailure on error.
    bool step();
    void reset();

private:
    sqlite3_stmt *m_stmt = nullptr;
};

class SqliteDb final {
public:
    SqliteDb() = default;
    SqliteDb(const SqliteDb &) = delete;
    SqliteDb &operator=(const SqliteDb &) = delete;
    ~SqliteDb() { close(); }

    // Opens an existing database (create = false) or a new one, without a mutex (one thread
    // at a time) and memory-mapped (mapSize); reads the schema once so that a path which is
    // not a database fails here and not at the first statement.
    bool open(const QString &path, bool create, QString *why);
    // The map for a database file of this size: the whole of it with room to grow, at most
    // MaxMapSize, as the mapped pages count as the server's memory.
    static qint64 mapSize(qint64 fileSize);
    static constexpr qint64 MaxMapSize = 48 * 1024 * 1024;
    void close();
    // From now on statements that reach other files are not prepared: attach (and with it
    // vacuum into), load_extension and the pragmas that move the temporary files. For the
    // connections of client links, whose statements come from outside.
    void refuseFileStatements();
    bool isOpen() const { return m_db != nullptr; }
    sqlite3 *handle() const { return m_db; }

    void exec(const QByteArray &sql); // any number of statements; raises SqlFailure
    QString errorMessage() const;

private:
    sqlite3 *m_db = nullptr;
};
