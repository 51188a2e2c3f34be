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

// Splits a batch at its top-level semicolons; every non-empty statement comes back
// translated, in order.
QStringList translate(const QString &sql);

} // namespace SqlDialect
