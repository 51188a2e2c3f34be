#pragma once

#include <QString>
#include <QStringList>

// The server database's dialect as far as the client's statements use it, rewritten into
// SQLite's: isnull(a, b) becomes ifnull(a, b) (SQLite reads ISNULL as an operator), and a
// leading "select [distinct] top N ..." becomes "select [distinct] ... limit N". Quoted
// literals, quoted identifiers and comments are never touched.
namespace SqlDialect {

// Splits a batch at its top-level semicolons; every non-empty statement comes back
// translated, in order.
QStringList translate(const QString &sql);

} // namespace SqlDialect
