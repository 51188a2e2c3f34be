#pragma once

#include <span>

class QString;

// The module table: every form class the shell opens and the library that supplies it.
constexpr int ModuleLibraryCount = 5;
// The library file names as the shell passes them to the loader, by library index.
extern const char *const ModuleLibraries[ModuleLibraryCount];

struct ModuleForm {
    const char *formClass;
    int library; // index into ModuleLibraries
};

std::span<const ModuleForm> ModuleForms();
const ModuleForm *FindModuleForm(const QString &formClassName);
