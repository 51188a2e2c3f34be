#include "wmsclient/modules/ModuleLibrary.h"

#include "platform/AppDir.h"
#include "wmsclient/modules/DllModule.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// Where to look, in order. The bare name last: dlopen() then applies the platform's order
// (LD_LIBRARY_PATH, the run path, the cache, the system folders).
QStringList candidates(const QString &fileName)
{
    QStringList paths;
    const QStringList folders{AppDir::path(), QCoreApplication::applicationDirPath()};
    for (const QString &folder : folders) {
        const QString path = folder + u'/' + fileName;
        if (!paths.contains(path) && QFileInfo::exists(path))
            paths << path;
    }
    paths << fileName;
    return paths;
}

} // namespace

QString ModuleFileName(const QString &LibraryFile)
{
    if (LibraryFile.endsWith(u".dll"_s, Qt::CaseInsensitive))
        return LibraryFile.chopped(4) + u".so"_s;
    return LibraryFile;
}

bool LoadModuleLibrary(TDllModule &Module)
{
    // Loading a loaded library again only counts it once more.
    if (Module.Handle && Module.Handle->isLoaded())
        return true;
    // Owned by the application so that it goes at the very end; never unloaded before.
    auto *library = new QLibrary(QCoreApplication::instance());
    library->setLoadHints(QLibrary::PreventUnloadHint);
    for (const QString &candidate : candidates(ModuleFileName(Module.FileName))) {
        library->setFileName(candidate);
        if (library->load()) {
            Module.Handle = library;
            return true;
        }
    }
    delete library;
    Module.Handle = nullptr;
    return false;
}
