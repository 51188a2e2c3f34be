#pragma once

#include <QString>

class QLibrary;

// The loader's record for one module library; the navigator holds one per library.
struct TDllModule {
    QLibrary *Handle = nullptr; // loaded library, never unloaded; nullptr while not loaded
    QString FileName;           // the file name last passed to the loader
    bool Initialised = false;   // entry called and a form created from it; never reset
};

// Opens the form class from the library, or brings its open instance forward. Reports its
// own failures; the caller has nothing to check.
void LoadDllForm(const QString &LibraryFile, const QString &FormClassName, TDllModule &Module);
