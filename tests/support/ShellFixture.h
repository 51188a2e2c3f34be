#pragma once

#include "support/AppServerFixture.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

// One account set of Data.dat as a test writes it. A port given as text makes SocketPort a
// text field, as a damaged configuration might hold it.
struct TestAccountSet {
    QString state = QStringLiteral(u"\u221A");
    QString ip = QStringLiteral("127.0.0.1");
    QVariant port;
    QString name = QStringLiteral(u"测试帐套");
};

// Makes each test start like a fresh run of the shell: the executable's folder is a
// temporary folder (AppDir override), Data.dat is written there, and the application's data
// module "WMSDMSERVER" is deleted on construction and destruction. Optionally runs the real
// application server and points the active account set at it.
class ShellFixture final {
public:
    ShellFixture();
    ~ShellFixture();
    ShellFixture(const ShellFixture &) = delete;
    ShellFixture &operator=(const ShellFixture &) = delete;

    QString dir() const { return m_dir.path(); }
    QString filePath(const QString &relative) const;

    // Starts the application server and writes Data.dat with one active account set at
    // 127.0.0.1 and the server's port.
    bool startServer(QString *why = nullptr, const QStringList &extraArgs = {});
    AppServerFixture server;

    // data.ini of the update check that runs as the login form is created. Until a test
    // starts the server it names a port that is not a number, which ends the check without a
    // word; startServer points it at the server, which offers no update unless told to.
    void writeDataIni(const QString &text);
    // config/config.ini, in the ANSI code page as the shell reads it.
    void writeConfigIni(const QString &text);

    void writeDataDat(int port);
    void writeDataDat(const QList<TestAccountSet> &sets);
    void removeDataDat();
    // Creates CacheData/ and returns its path.
    QString makeCacheDir() const;

    // Deletes an application-owned module by component name (no-op when absent).
    static void deleteAppComponent(const QString &name);
    static void deleteDataModule();

private:
    QTemporaryDir m_dir;
};
