#pragma once

#include "peers/appserver/backend/ForcedResult.h"

#include <sqlite3.h>

// Adds the functions of the server's dialect that SQLite lacks, and wms_result(n).
void registerServerFunctions(sqlite3 *db, ForcedResult *forced);
