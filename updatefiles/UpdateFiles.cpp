/*
 * Locates, reads and writes the small INI files through which the shell and the updater pass on
 * settings, the installed version and a title. The readers and writers take a path, normally one
 * from the path functions, and open the file afresh on each call, so no state is kept between
 * calls. Cleaning up the replaced release depends on a marker file inside the folder that holds
 * it.
 */
#include "updatefiles/UpdateFiles.h"

#include "platform/AppDir.h"
#include "platform/IniFile.h"
#include "platform/StringRules.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

// Conversion waits until the number is needed, so ReadServerConfig can load a malformed port
// without raising.
int UpdateServerConfig::portNumber() const
{
    return StrToInt(port);
}

namespace UpdateFiles {

QString dataIniPath()
{
    return AppDir::filePath(u"data.ini"_s);
}
QString versionFilePath()
{
    return AppDir::filePath(u"ZZQv_Update.inf"_s);
}
QString updaterIniPath()
{
    return AppDir::filePath(u"QvUpdate.ini"_s);
}

QString previousReleaseFolder(const QString &installFolder)
{
    return installFolder + u"/.QvUpdate-old"_s;
}

QString replacedMark(const QString &installFolder)
{
    return previousReleaseFolder(installFolder) + u"/.replaced"_s;
}

void ForgetPreviousRelease()
{
    // Without the mark the old files may still be needed to undo a half-finished replacement. The
    // mark lies inside the removed folder, so it goes with it.
    if (QFileInfo::exists(replacedMark(AppDir::path())))
        QDir(previousReleaseFolder(AppDir::path())).removeRecursively();
}

UpdateServerConfig ReadServerConfig(const QString &dataIni)
{
    const TIniFile ini(dataIni);
    UpdateServerConfig config;
    config.server = ini.ReadString(u"connect"_s, u"server"_s, u"127.0.0.1"_s);
    config.serverGuid =
        ini.ReadString(u"connect"_s, u"ServerGUID"_s, u"{681DFCC3-43C7-4AE3-9409-8F2EF6435480}"_s);
    config.serverName =
        ini.ReadString(u"connect"_s, u"ServerName"_s, u"QvSUService.QvSoftWareUpdateServer"_s);
    config.port = ini.ReadString(u"connect"_s, u"port"_s, u"211"_s);
    config.customerId = ini.ReadString(u"SoftType"_s, u"CustomerID"_s, u"0"_s);
    config.softTypeCode = ini.ReadString(u"SoftType"_s, u"SoftTypeCode"_s, u"0"_s);
    return config;
}

QString ReadInstalledVersion(const QString &versionFile)
{
    const QString version = TIniFile(versionFile).ReadString(u"Version"_s, u"Version"_s, u"0"_s);
    // The default above covers an absent key; a key present but blank would otherwise come back as
    // an empty text.
    return version.isEmpty() ? u"0"_s : version;
}

void WriteInstalledVersion(const QString &versionFile, const QString &version)
{
    TIniFile(versionFile).WriteString(u"Version"_s, u"Version"_s, version);
}

void WriteUpdaterTitle(const QString &updaterIni, const QString &exeName)
{
    TIniFile(updaterIni).WriteString(u"connect"_s, u"exeName"_s, exeName);
}

QString ReadUpdaterTitle(const QString &updaterIni)
{
    return TIniFile(updaterIni).ReadString(u"connect"_s, u"exeName"_s, QString());
}

} // namespace UpdateFiles
