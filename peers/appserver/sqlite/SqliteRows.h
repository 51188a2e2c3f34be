#pragma once

#include "peers/appserver/backend/ResultPacket.h"
#include "peers/appserver/sql/SqlFailure.h"
#include "peers/appserver/sqlite/StatementCache.h"

#include <memory>

#include <sqlite3.h>

// The packet of a prepared SQLite select: values go from sqlite3_step straight into the
// piece. Field types come from the declared column types; an expression column takes its
// type from its first non-null value, its first rows held back until one appears.
class SqliteRows final : public ResultPacket::Stream {
public:
    explicit SqliteRows(sqlite3_stmt *stmt);
    // A statement lent by the cache, given back to it under its text when the stream is
    // destroyed, however the stream ends.
    SqliteRows(StatementCache &cache, QString text, CachedStatement statement);
    ~SqliteRows() override;

    // Steps the statement to its end into one packet (small answers). Raises SqlFailure.
    static QByteArray packet(sqlite3_stmt *stmt);

private:
    struct Columns;

    void begin(PieceWriter &out) override;
    bool writeRow(PieceWriter &out) override;
    bool step();

    StatementCache *m_cache = nullptr;
    QString m_text;
    CachedStatement m_lent; // with what its rows looked like, kept up to date
    sqlite3_stmt *m_stmt;
    FieldDefs m_fields;
    std::unique_ptr<Columns> m_columns;
    bool m_more = true; // the statement has rows left
    bool m_rowWaiting = false; // the statement stands on a row not yet written
};
