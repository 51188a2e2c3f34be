#pragma once

#include "peers/appserver/sqlite/SqliteDb.h"

#include <QString>

#include <unordered_map>

// The prepared statements of one connection by the text the client sent: a statement sent
// again (each cached table, each lookup) is neither translated nor parsed again.
class StatementCache final {
public:
    // The cached statement for this text, or a null one.
    SqlStatement take(const QString &text);
    // Resets the statement and keeps it for the next take of the same text.
    void give(const QString &text, SqlStatement statement);

private:
    static constexpr size_t capacity = 64;
    std::unordered_map<QString, SqlStatement> m_statements;
};
