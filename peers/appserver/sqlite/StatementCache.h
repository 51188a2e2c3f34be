#pragma once

#include "data/FieldDef.h"
#include "peers/appserver/sqlite/SqliteDb.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <unordered_map>

// What a select's rows looked like when it last ran: its columns as SQLite named and declared
// them, the fields they gave and the packet head of those fields. A select sent again with
// the same columns reads no declared type and encodes no head again.
struct RowShape {
    QList<QByteArray> names;
    QList<QByteArray> declared; // empty for an expression
    FieldDefs fields;
    QByteArray head;
};

struct CachedStatement {
    SqlStatement statement;
    RowShape shape;
};

// The prepared statements of one connection by the text the client sent: a statement sent
// again (each cached table, each lookup) is neither translated nor parsed again.
class StatementCache final {
public:
    // The cached statement for this text, or a null one.
    CachedStatement take(const QString &text);
    // Resets the statement and keeps it for the next take of the same text.
    void give(const QString &text, CachedStatement cached);

private:
    static constexpr size_t capacity = 64;
    std::unordered_map<QString, CachedStatement> m_statements;
};
