#pragma once

#include <QString>

// The folder of the running executable: where the programs keep Data.dat, CacheData/,
// config.ini and the module libraries. Never the current folder.
namespace AppDir {

QString path();
// path() + "/" + relative, with Windows separators turned into "/".
QString filePath(const QString &relative);
// Tests point the programs at a temporary folder; an empty text restores the default.
void setOverride(const QString &folder);

} // namespace AppDir
