#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

// The permission-list procedures on SQLite, where their statements live in the program, over
// the tables of groups and function rights. An operator's groups come from Users.GropID;
// group 100 holds every function.
namespace SqliteProcedures {

// procName: a canonical name (LimitProcedures). Raises SqlFailure when a statement fails or
// the operator has too many groups; returns the encoded packet.
QByteArray run(sqlite3 *db, const QString &procName, const QString &opId, const QString &mklb);
// The group codes of a GropID text: the items between commas that are quoted, unquoted.
QStringList groupCodes(const QString &gropId);

} // namespace SqliteProcedures
