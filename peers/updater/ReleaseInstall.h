#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Installs a release beside the old one and then moves it into place, so that an update that
// fails or is killed while copying leaves the old release as it was:
//   stage()  copies the release's files into a hidden folder of the installation,
//   commit() renames each staged file over the old one (one atomic rename per file, the
//            shell's executable last) and removes the folder.
// The installation's own files (data.ini, Data.dat, QvUpdate.ini, ZZQv_Update.inf,
// config.ini) and folders are never taken from a release. Failures raise an Exception with a
// text for the operator.
class ReleaseInstall final {
public:
    ReleaseInstall(QString releaseFolder, QString installFolder);

    using Progress = std::function<void(qint64 done, qint64 total)>;
    void stage(const Progress &progress);
    void commit();
    // Removes whatever stage() left; the old release stays.
    void discard();

    QString stagingFolder() const;
    static QString shellName();

private:
    QStringList releaseFiles() const;

    QString m_release;
    QString m_install;
    QStringList m_staged;
};
