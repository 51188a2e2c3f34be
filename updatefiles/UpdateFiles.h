#pragma once

#include <QString>

// The files of the update hand-off, all in the executable's folder and in the ANSI code page:
// data.ini (where the update server is and who asks), ZZQv_Update.inf (the release installed
// here) and QvUpdate.ini (what the updater is told). The shell and the updater share them.
struct UpdateServerConfig {
    QString server;
    QString serverGuid;
    QString serverName;
    QString port; // as written; portNumber() converts it
    QString customerId;
    QString softTypeCode;

    // Raises EConvertError for a port that is not a number.
    int portNumber() const;
};

namespace UpdateFiles {

QString dataIniPath();
QString versionFilePath();
QString updaterIniPath();

// The six values of data.ini, each with its default when absent.
UpdateServerConfig ReadServerConfig(const QString &dataIni);

// "0" for a missing file, a missing key or an empty value.
QString ReadInstalledVersion(const QString &versionFile);
void WriteInstalledVersion(const QString &versionFile, const QString &version);

// The folder of an installation where the updater keeps the files it replaced, until the
// new release's shell has started once.
QString previousReleaseFolder(const QString &installFolder);
// In that folder once every new file is in place; without it the replacement was cut short
// and the updater puts the old files back.
QString replacedMark(const QString &installFolder);
// Called by the shell as it starts: its release works, so the files it replaced go (only
// after a replacement that completed).
void ForgetPreviousRelease();

// Raises EFileError when the file cannot be written.
void WriteUpdaterTitle(const QString &updaterIni, const QString &exeName);
QString ReadUpdaterTitle(const QString &updaterIni);

} // namespace UpdateFiles
