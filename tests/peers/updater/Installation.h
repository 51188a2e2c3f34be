#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// An installation of the shell in a temporary folder: copies of the built WmsClient, QvUpdate
// and the TLS plug-in, data.ini pointing at an update server, ZZQv_Update.inf with the
// installed release. Next to it, a new release: WmsClient carrying another version note, the
// plug-in and a file of its own. Every process still running from the folder is ended with the object.
class Installation final {
public:
    Installation();
    ~Installation();

    bool setUp(int serverPort, const QString &installedVersion, QString *why);
    QString dir() const { return m_install.path(); }
    QString file(const QString &name) const { return m_install.filePath(name); }
    QString releaseDir() const { return m_release.path(); }
    QString releaseFile(const QString &name) const { return m_release.filePath(name); }

    // Processes whose executable lies in the installation folder.
    QList<qint64> running() const;
    void endAll();

    // Starts a program of the installation, its output merged and read by waitFor.
    void start(QProcess &process, const QString &program) const;

    // A copy of a built program whose version note says newVersion.
    bool stampNewVersion(const QString &program, const QString &copy, QString *why) const;

    static QByteArray read(const QString &path);
    static bool write(const QString &path, const QByteArray &bytes);
    // Reads process output until text appears (bounded); all output so far in *seen.
    static bool waitFor(QProcess &process, const QString &text, QString *seen,
                        int timeoutMs = 30000);

    static const QString newVersion;

private:
    QTemporaryDir m_install;
    QTemporaryDir m_release;
};
