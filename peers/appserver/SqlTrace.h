#pragma once

#include <QString>

// Statement texts for the --trace log, with every value that is assigned to or compared
// with a password column replaced by '***'.
namespace SqlTrace {

QString masked(const QString &sql);
// SQLite's messages quote fragments of the statement ("near "'x'": syntax error"): every
// quoted fragment is hidden.
QString maskedError(const QString &message);

} // namespace SqlTrace
