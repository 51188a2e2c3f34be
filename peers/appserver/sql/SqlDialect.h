#pragma once

#include <QString>
#include <QStringList>

// The server database's dialect as far as the client's statements use it, rewritten into
// SQLite's: isnull(a, b) becomes ifnull(a, b) (SQLite reads ISNULL as an operator), N'x'
// becomes 'x', a leading "select [distinct] top N ..." becomes "select [distinct] ...
// limit N", and a bare column of the leading select list gets its own spelling as alias, so
// that the result is named as the statement spells it. Quoted literals, quoted identifiers
// and comments are never touched.
namespace SqlDialect {

// For PostgreSQL, isnull becomes coalesce instead, a quoted name is written in lower case
// (PostgreSQL keeps unquoted names so) and the types of created tables get PostgreSQL's
// names; the result columns are named afterwards (columnNames).
enum Dialect { Sqlite, Postgres };

// Splits a batch at its top-level semicolons; every non-empty statement comes back
// translated, in order.
QStringList translate(const QString &sql, Dialect dialect = Sqlite);

// The name of each column of a statement's leading select list as the server database
// names it (alias, column or expression text, as spelt); {"*"} when a * column leaves the
// columns open; empty for no select.
QStringList columnNames(const QString &statement);

} // namespace SqlDialect
