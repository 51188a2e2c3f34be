#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Installs a release beside the old one and then moves it into place as a whole, so that an
// update that fails, is killed or cannot start leaves the old release as it was:
//   stage()    copies the release's files into a hidden folder of the installation,
//   verify()   checks every staged file before anything is replaced: each program an ELF
//              executable of this machine, each library one the loader accepts, and the
//              shell's version note the version offered,
//   commit()   moves each old file it replaces into the previous-release folder, then the new
//              ones into place (the shell's executable last); a failure half-way puts every
//              old file back,
//   rollback() puts the previous release back (the new shell did not start, or a commit
//              was cut short: undoInterruptedCommit() at the next run),
//   discard()  removes whatever stage() left.
// The previous release stays until the new shell has started once (it then removes it:
// UpdateFiles::ForgetPreviousRelease). The installation's own files (data.ini, Data.dat,
// QvUpdate.ini, ZZQv_Update.inf, config.ini) and folders are never taken from a release.
// Failures raise an Exception with a text for the operator.
class ReleaseInstall final {
public:
    ReleaseInstall(QString releaseFolder, QString installFolder);

    using Progress = std::function<void(qint64 done, qint64 total)>;
    void stage(const Progress &progress);
    void verify(const QString &version) const;
    void commit();
    void rollback();
    // A commit cut short (the updater was killed while it moved files): puts the old files
    // back. False when there was none.
    bool undoInterruptedCommit();
    void discard();

    QString stagingFolder() const;
    QString previousFolder() const;
    static QString shellName();

private:
    QStringList releaseFiles() const;
    void verifyFile(const QString &name) const;

    QString m_release;
    QString m_install;
    QStringList m_staged;
};
