#pragma once

#include <QString>

struct TDllModule;

// The file on disk for a library name as the shell passes it: "WmsInOut.dll" -> "WmsInOut.so".
QString ModuleFileName(const QString &LibraryFile);

// Loads the library named by Module.FileName into Module.Handle: from the executable's folder
// first, then by its bare name in the platform's search order. A library once loaded stays
// loaded until the program ends. Returns false, leaving Module.Handle empty, when it cannot
// be loaded (missing file, missing dependency, not a library).
bool LoadModuleLibrary(TDllModule &Module);
