#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

// The stored procedures of the permission lists, ST_GetLimitList and ST_GetLimitListMX, as
// the service calls them; each back end runs them its own way (SqliteProcedures, and the
// functions of postgres.sql).
namespace LimitProcedures {

// An operator in more groups than this gets neither list; the call fails.
constexpr qsizetype maxGroups = 500;

// The procedure's own spelling, or an empty text when there is no such procedure.
QString canonicalName(const QString &procName);
// args: argument names in lower case to values. Raises SqlFailure when OPID or MKLB is missing.
void readArguments(const QHash<QString, QVariant> &args, QString &opId, QString &mklb);

} // namespace LimitProcedures
