// The real WmsClient, started as a clerk starts it (beside its Data.dat), loads OpenSSL only
// when its link is TLS, through the TLS plug-in beside it, and never Qt's network module:
// each costs the start of the login. The update check reaching the server shows the link
// worked. Without a loadable plug-in the shell goes on with an error box, not an abort.
#include "rpc/TlsClient.h"
#include "support/ProcessStop.h"
#include "support/ShellFixture.h"
#include "support/SiteFixture.h"
#include "support/TestMain.h"
#include "support/X11Windows.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace Qt::StringLiterals;

class TestClientLibraries final : public QObject {
    Q_OBJECT

    SiteFixture m_site;

    static QString loaded(qint64 pid)
    {
        QFile maps(u"/proc/%1/maps"_s.arg(pid));
        return maps.open(QIODevice::ReadOnly) ? QString::fromUtf8(maps.readAll()) : QString();
    }

    static bool write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        QVERIFY2(m_site.make({u"till1"_s}, &why), qPrintable(why));
    }
    void cleanup() { ShellFixture::deleteDataModule(); }

    // The built plug-in with its export named for the interface before this one.
    static QByteArray otherInterface()
    {
        QFile built(QStringLiteral(WMS_BIN_DIR "/wms-tls.so"));
        if (!built.open(QIODevice::ReadOnly))
            return {};
        QByteArray bytes = built.readAll();
        const QByteArray name(TlsClientPlugin::EntryName);
        const QByteArray older = name.chopped(1) + QByteArray::number(name.back() - '0' - 1);
        return bytes.count(name) > 0 ? bytes.replace(name, older) : QByteArray();
    }

    void tlsLoadedOnlyForTls_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("plugin"); // what lies beside the program as wms-tls.so
        QTest::newRow("plain site") << false << u"built"_s;
        QTest::newRow("site with TLS") << true << u"built"_s;
        QTest::newRow("site with TLS, no plug-in") << true << u"none"_s;
        QTest::newRow("site with TLS, plug-in cut short") << true << u"cut short"_s;
        QTest::newRow("site with TLS, plug-in of another interface") << true << u"other interface"_s;
        // Never taken from where the clerk happens to start the program.
        QTest::newRow("site with TLS, plug-in in the current folder") << true << u"current folder"_s;
    }
    void tlsLoadedOnlyForTls()
    {
        QFETCH(bool, tls);
        QFETCH(QString, plugin);
        ShellFixture shell;
        QString why;
        QVERIFY2(shell.startServer(&why, tls ? m_site.serverOptions() : QStringList()), qPrintable(why));
        if (tls)
            QVERIFY(m_site.installMachine(u"till1"_s, shell.dir()));
        const QString program = shell.filePath(u"WmsClient"_s);
        QVERIFY(QFile::copy(QStringLiteral(WMS_BIN_DIR "/WmsClient"), program));
        const QString pluginCopy = shell.filePath(u"wms-tls.so"_s);
        if (plugin == u"built"_s)
            QVERIFY(QFile::copy(QStringLiteral(WMS_BIN_DIR "/wms-tls.so"), pluginCopy));
        else if (plugin == u"cut short"_s)
            QVERIFY(write(pluginCopy, QByteArray("\x7f" "ELF\2\1\1")));
        else if (plugin == u"other interface"_s) {
            const QByteArray other = otherInterface();
            QVERIFY(!other.isEmpty());
            QVERIFY(write(pluginCopy, other));
        }
        const QString current = shell.filePath(u"current"_s);
        QVERIFY(QDir().mkpath(current));
        if (plugin == u"current folder"_s)
            QVERIFY(QFile::copy(QStringLiteral(WMS_BIN_DIR "/wms-tls.so"), current + u"/wms-tls.so"_s));
        const bool served = plugin == u"built"_s;

        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Where the link is refused the error box is looked for on the test's X server.
        env.insert(u"QT_QPA_PLATFORM"_s, served ? u"offscreen"_s : u"xcb"_s);
        client.setProcessEnvironment(env);
        client.setWorkingDirectory(current);
        endWithParent(client);
        client.start(program, {});
        QVERIFY2(client.waitForStarted(10000), qPrintable(client.errorString()));
        if (served)
            QVERIFY(shell.server.waitForOutput(u"CheckUpdateStatus("_s));
        else
            QTRY_VERIFY_WITH_TIMEOUT(X11Windows::topLevelNames().contains(u"错误"_s), 20000);
        const QString libraries = loaded(client.processId());
        QCOMPARE(client.state(), QProcess::Running);
        stopProcess(client);
        QVERIFY(!libraries.isEmpty());
        QCOMPARE(libraries.contains(u"/wms-tls.so"_s), tls && served);
        // A plug-in opened to be looked into brings OpenSSL, which stays once loaded.
        if (plugin != u"other interface"_s) {
            QCOMPARE(libraries.contains(u"/libssl.so"_s), tls && served);
            QCOMPARE(libraries.contains(u"/libcrypto.so"_s), tls && served);
        }
        QVERIFY(!libraries.contains(u"/libQt6Network.so"_s));
        if (!served) {
            QVERIFY(!shell.server.output().contains(u"CheckUpdateStatus("_s));
            // No abort about the library on the terminal either.
            const QString errors = QString::fromUtf8(client.readAllStandardError());
            QVERIFY2(!errors.contains(u"ssl"_s, Qt::CaseInsensitive) && !errors.contains(u"tls"_s, Qt::CaseInsensitive),
                     qPrintable(errors));
        }
    }
};

WMS_TEST_MAIN_X11(TestClientLibraries)
#include "tst_clientlibraries.moc"
