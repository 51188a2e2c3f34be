// The shell's link and its update check on a site with TLS: the machine's three files beside
// Data.dat decide; a machine that is refused is told why in Chinese and goes on as when the
// server cannot be reached.
#include "support/DialogRecorder.h"
#include "support/ShellFixture.h"
#include "support/SiteFixture.h"
#include "support/TestMain.h"

#include "data/DataSet.h"
#include "platform/Errors.h"
#include "wmsclient/serverlink/RemoteCalls.h"
#include "wmsclient/serverlink/WMSDMServer.h"
#include "wmsclient/update/UpdateCheck.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace {

const QString noServer = u"远程服务器连接失败！请检查服务器配置！"_s;
const QString noUpdateServer = u"更新服务器连接失败！请检查Data.ini配置或网络设置！"_s;
const QString offline = u"系统处于离线状态，稍后系统将进行连接..."_s;

// Gives an empty text on success, "code" when the call returns a code other than 0, and the
// message when it throws, so one comparison tells the three apart.
QString errorOfACall()
{
    TDataSet data;
    try {
        return RemoteSelectData(data, u"select 1"_s) == 0 ? QString() : u"code"_s;
    } catch (const Exception &error) {
        return error.message();
    }
}

} // namespace

class TestShellTls final : public QObject {
    Q_OBJECT

    SiteFixture m_site;
    // Its machine files do not fit the server of m_site, so a client that uses them refuses the
    // server.
    SiteFixture m_otherSite;

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        // The machine "gone" has to be made before it can be revoked. The chain stops at the first
        // failure, so why tells about that step.
        QVERIFY2(m_site.make({u"till1"_s, u"gone"_s}, &why) && m_site.revoke(u"gone"_s, &why)
                     && m_otherSite.make({u"stranger"_s}, &why),
                 qPrintable(why));
    }
    // The next row needs a module that connects with its own machine files, so the old one must
    // not live on.
    void cleanup() { ShellFixture::deleteDataModule(); }

    void link_data()
    {
        QTest::addColumn<QString>("machine"); // whose files lie beside Data.dat
        QTest::addColumn<QString>("refusal"); // empty: served
        QTest::newRow("enrolled") << u"till1"_s << QString();
        // Not a machine name: link() takes it as the sign to copy just the authority's certificate
        // and no files of a machine.
        QTest::newRow("not enrolled") << u"authority only"_s << u"本机尚未登记，无法连接服务器！"_s;
        QTest::newRow("revoked") << u"gone"_s << u"本机证书已被吊销，无法连接服务器！"_s;
        QTest::newRow("server of another site") << u"stranger"_s << u"服务器证书无法验证，连接已拒绝！"_s;
    }
    void link()
    {
        QFETCH(QString, machine);
        QFETCH(QString, refusal);
        ShellFixture shell;
        QString why;
        QVERIFY2(shell.startServer(&why, m_site.serverOptions()), qPrintable(why));
        if (machine == u"authority only"_s)
            QVERIFY(QFile::copy(m_site.file(u"ca.pem"_s), shell.filePath(u"site-ca.pem"_s)));
        else
            QVERIFY((machine == u"stranger"_s ? m_otherSite : m_site).installMachine(machine, shell.dir()));

        DialogRecorder dialogs;
        const bool updateHandedOff = RunUpdateCheck();
        QVERIFY(!updateHandedOff);
        TWMSDMSERVER *module = TWMSDMSERVER::ensure();
        if (refusal.isEmpty()) {
            QCOMPARE(dialogs.texts(), QStringList());
            QVERIFY(module->SocketServer->Connected());
            QCOMPARE(errorOfACall(), QString());
            // The logged question shows that the update check got through as well, not only the
            // data link.
            QVERIFY(shell.server.waitForOutput(u"CheckUpdateStatus("_s));
            return;
        }
        // One dialog comes from the update check and then one from ensure(), in the order of the
        // calls above.
        QCOMPARE(dialogs.calls.size(), 2);
        const QString update = dialogs.calls[0].text;
        QVERIFY2(update.startsWith(noUpdateServer) && update.endsWith(refusal), qPrintable(update));
        const QString link = dialogs.calls[1].text;
        QVERIFY2(link.startsWith(noServer) && link.endsWith(refusal), qPrintable(link));
        QVERIFY(!module->SocketServer->Connected());
        QCOMPARE(errorOfACall(), offline);
        // A refused machine must not get as far as a question.
        QVERIFY(!shell.server.output().contains(u"CheckUpdateStatus("_s));
    }
};

WMS_TEST_MAIN(TestShellTls)
#include "tst_shelltls.moc"
