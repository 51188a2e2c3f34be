#pragma once

class SqliteDb;

// The change tracking of ChangeTracking.h on SQLite: tables and triggers put in place (again)
// at every start, in one transaction, so tables of older databases get theirs.
namespace SqliteChangeTracking {

// Raises SqlFailure.
void prepare(SqliteDb &db);
// Forgets the changes older than retentionDays and raises the horizon past them.
void prune(SqliteDb &db, int retentionDays);

} // namespace SqliteChangeTracking
