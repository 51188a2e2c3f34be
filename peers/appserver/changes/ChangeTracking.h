#pragma once

#include <QString>

// Change tracking of the cached base tables (every table whose name begins with CD_), the
// same on both back ends:
//   WMS_ChangeState(DbId, Version, Horizon): one row. DbId names the database; Version is its
//     one counter, taken by every insert, update and delete of a tracked row; changes up to
//     Horizon are no longer kept, so a client holding less must copy whole.
//   WMS_RowChange(TableName, RowKey, Version, ChangedAt): the last change of each row, deleted
//     ones included (their tombstones), indexed by table and version. TableName in lower case;
//     RowKey the key column's text, or empty for a table without one.
//   WMS_ChangeTables(TableName, KeyColumn): the tracked tables and their key column; empty
//     when the table has no single text primary key (any change: copy it whole).
// A trigger set on each table writes them in the statement's own transaction.
namespace ChangeTracking {

// How long a change is kept by default.
constexpr int defaultRetentionDays = 30;
// The PostgreSQL channel every change is notified on, whichever server made it.
constexpr const char *channel = "wms_base_changed";

} // namespace ChangeTracking
