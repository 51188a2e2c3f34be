#pragma once

#include "sdk/ServerLink.h"

#include <QString>

// One table of the base-data cache with the changes kept beside its file, for module forms
// (IWmsBaseDataCache): only names of the cache list, so no name from a module reaches a path.
// 0 with rows replaced, else -1 with error set. Never throws.
int ReadCachedRows(const QString &folder, const QString &table, WmsRows &rows, QString &error);
