#pragma once

#include <QString>

// Statement texts for the --trace log. A text that may touch a password column has every
// literal hidden: one that names a column whose name contains "pass", uses a `*` column
// wildcard, or inserts without a column list. Failing closed keeps a secret out of the log
// whatever expression carries it (coalesce, ||, case, row values, subqueries, ...).
namespace SqlTrace {

QString masked(const QString &sql);
// SQLite's messages quote fragments of the statement ("near "'x'": syntax error"): every
// quoted fragment is hidden.
QString maskedError(const QString &message);

} // namespace SqlTrace
