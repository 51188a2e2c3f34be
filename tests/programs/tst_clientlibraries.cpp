// The real WmsClient, started as a clerk starts it (beside its Data.dat), loads OpenSSL only
// when its link is TLS, and never Qt's network module: each costs the start of the login. The
// update check reaching the server shows the link worked, over TLS through the functions the
// program loads on demand.
#include "support/ProcessStop.h"
#include "support/ShellFixture.h"
#include "support/SiteFixture.h"
#include "support/TestMain.h"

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

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        QVERIFY2(m_site.make({u"till1"_s}, &why), qPrintable(why));
    }
    void cleanup() { ShellFixture::deleteDataModule(); }

    void tlsLoadedOnlyForTls_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("plain site") << false;
        QTest::newRow("site with TLS") << true;
    }
    void tlsLoadedOnlyForTls()
    {
        QFETCH(bool, tls);
        ShellFixture shell;
        QString why;
        QVERIFY2(shell.startServer(&why, tls ? m_site.serverOptions() : QStringList()), qPrintable(why));
        if (tls)
            QVERIFY(m_site.installMachine(u"till1"_s, shell.dir()));
        const QString program = shell.filePath(u"WmsClient"_s);
        QVERIFY(QFile::copy(QStringLiteral(WMS_BIN_DIR "/WmsClient"), program));

        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        endWithParent(client);
        client.start(program, {});
        QVERIFY2(client.waitForStarted(10000), qPrintable(client.errorString()));
        QVERIFY(shell.server.waitForOutput(u"CheckUpdateStatus("_s));
        const QString libraries = loaded(client.processId());
        stopProcess(client);
        QVERIFY(!libraries.isEmpty());
#if defined(__x86_64__) // where the program has its stubs of OpenSSL
        QCOMPARE(libraries.contains(u"/libssl.so"_s), tls);
        QCOMPARE(libraries.contains(u"/libcrypto.so"_s), tls);
#endif
        QVERIFY(!libraries.contains(u"/libQt6Network.so"_s));
    }
};

WMS_TEST_MAIN(TestClientLibraries)
#include "tst_clientlibraries.moc"
