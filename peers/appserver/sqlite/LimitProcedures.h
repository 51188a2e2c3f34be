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

// The procedure's own spelling, or an empty text when there is no such procedure.
QString canonicalName(const QString &procName);

// args: argument names in lower case to values. Raises SqlFailure when OPID or MKLB is missing.
void readArguments(const QHash<QString, QVariant> &args, QString &opId, QString &mklb);

// The procedure on SQLite, where its statements live in the program. Raises SqlFailure
// when a statement fails; returns the encoded packet.
QByteArray run(sqlite3 *db, const QString &procName, const QString &opId, const QString &mklb);

// The group codes of a GropID text: the items between commas that are quoted, unquoted.
QStringList groupCodes(const QString &gropId);

} // namespace LimitProcedures
