#pragma once

#include <QString>

// The updater "QvUpdate" in the executable's folder, by its absolute path (never a search
// of PATH), started without arguments and without waiting for it. When it is missing or
// cannot start, an error dialog names it, so that the program does not end without a word.
// Returns whether it started.
bool StartUpdater();

QString UpdaterPath();
