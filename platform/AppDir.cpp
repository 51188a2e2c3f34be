/*
 * Resolves file names against the executable's folder, or against an override that takes
 * precedence while it is not empty.
 */
#include "platform/AppDir.h"

#include <QCoreApplication>

namespace {
// A function-local static is built on first use, so it is ready even for callers that run during
// static initialisation.
QString &overrideFolder()
{
    static QString folder;
    return folder;
}
} // namespace

namespace AppDir {

QString path()
{
    if (!overrideFolder().isEmpty())
        return overrideFolder();
    return QCoreApplication::applicationDirPath();
}

QString filePath(const QString &relative)
{
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path() + QLatin1Char('/') + rel;
}

void setOverride(const QString &folder) { overrideFolder() = folder; }

} // namespace AppDir
