#pragma once

#include <span>

class QString;

// The module libraries and the form classes each supplies (the command table's forms).
enum ModuleLibraryIndex : int {
    BaseDataLibrary,
    InOutLibrary,
    StockLibrary,
    ChartsLibrary,
    ReportsLibrary,
};
constexpr int ModuleLibraryCount = 5;
// The library file names as the shell passes them to the loader, by library index.
extern const char *const ModuleLibraries[ModuleLibraryCount];

struct ModuleForm {
    const char *formClass;
    int library; // index into ModuleLibraries
};

// Every form class the commands open, once each, in the menu's order.
std::span<const ModuleForm> ModuleForms();
const ModuleForm *FindModuleForm(const QString &formClassName);
