#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

// The stored procedures of the permission lists, ST_GetLimitList and ST_GetLimitListMX,
// over the tables of groups and function rights. An operator's groups come from
// Users.GropID; group 100 holds every function.
namespace LimitProcedures {

bool exists(const QString &procName);

// args: argument names in lower case to values. Raises SqlFailure when an argument is
// missing or a statement fails; returns the encoded packet.
QByteArray run(sqlite3 *db, const QString &procName, const QHash<QString, QVariant> &args);

// The group codes of a GropID text: the items between commas that are quoted, unquoted.
QStringList groupCodes(const QString &gropId);

} // namespace LimitProcedures
