#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QVariant>

namespace DemoGoods {
struct Row;
}

// What building the demo data needs from a database, inside the one transaction the back
// end holds around it. Statements write their parameters $1, $2, ... in order of first
// appearance, a form both back ends read (SQLite takes them as parameters named in order).
class DemoStore {
public:
    virtual ~DemoStore() = default;

    // The demo script: many statements, in the dialect of our own tables.
    virtual void script(const QByteArray &sql) = 0;
    // The rows of a small select, each value as text. Raises SqlFailure.
    virtual QList<QStringList> rows(const char *sql) = 0;
    // One statement with its parameters. Raises SqlFailure.
    virtual void exec(const char *sql, const QVariantList &params) = 0;
    // The columns of a table as it was declared; empty when there is no such table.
    virtual QStringList columns(const char *table) = 0;
    // Adds a column (type in the dialect of our own tables) to a table. Raises SqlFailure.
    virtual void addColumn(const char *table, const char *column, const char *type) = 0;
    // A generated row of CD_SpList; finishGoods() ends the run of them.
    virtual void addGoods(const DemoGoods::Row &row) = 0;
    virtual void finishGoods() = 0;
};
