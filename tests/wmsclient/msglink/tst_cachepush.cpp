// The cache kept fresh by the server's word: wms-appserver --message-server tells the real
// wms-msgserver, which relays to the real QvMessageClient on a private bus, which notifies the
// shell's main window in this process; the shell merges the change in the background. Run
// twice: on SQLite, and with WMS_TEST_DATABASE=postgresql with the change made through a
// second server on the same database.
#include "common/WindowMessages.h"
#include "fixtures/ClientCopy.h"
#include "fixtures/MsgServerFixture.h"
#include "fixtures/PrivateBus.h"
#include "fixtures/RelayStart.h"
#include "peers/appserver/AppServerCalls.h"
#include "platform/system/NetworkState.h"
#include "data/DataPacket.h"
#include "support/DialogRecorder.h"
#include "support/PostgresCluster.h"
#include "support/ShellFixture.h"
#include "support/TestMain.h"
#include "wmsclient/access/DMLimitList.h"
#include "wmsclient/cache/BackgroundRefresh.h"
#include "wmsclient/cache/CacheVersion.h"
#include "wmsclient/mainwindow/MainWindowHooks.h"
#include "wmsclient/mainwindow/StatusPanels.h"
#include "wmsclient/mainwindow/WMSMain.h"
#include "wmsclient/msglink/MainWindowLink.h"
#include "wmsclient/session/Session.h"
#include "wmsclient/serverlink/WMSDMServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString Updated = u"基础资料已更新"_s;

// The colour's name in the cache file; empty while there is no file.
QString colourName(const QString &cache, const QString &code)
{
    const QString file = cache + u"CD_Guige1.dat"_s;
    if (!QFile::exists(file))
        return {};
    const DecodedPacket packet = DataPacket::decode(PacketFile::read(file));
    for (const Row &row : packet.rows)
        if (row.value(0).toString() == code)
            return row.value(1).toString();
    return {};
}

} // namespace

class TestCachePush final : public QObject {
    Q_OBJECT

    PrivateBus m_bus;
    MsgServerFixture m_server;
    ClientCopy m_client;
    ShellFixture m_shell;
    std::optional<DialogRecorder> m_dialogs;
    std::unique_ptr<TWMSMainFrm> m_frm;
    AppServerFixture m_otherServer;
    std::unique_ptr<TSocketConnection> m_otherMachine;
    QString m_cache;
    QStringList m_creationDialogs; // what the main window says at creation without a cache

    TBackgroundRefresh &refresher() { return TMainWindowLink::of(*m_frm).BaseDataRefresh(); }

private Q_SLOTS:
    void initTestCase()
    {
        if (!NetworkState::IsConnected())
            QSKIP("no network interface is up on this machine");
        QString why;
        QVERIFY2(startRelayOnDemand(m_bus, m_server, m_client, &why), qPrintable(why));

        QVERIFY2(m_shell.startServer(&why, {u"--message-server"_s,
                                            u"127.0.0.1:%1"_s.arg(m_server.port())}),
                 qPrintable(why));
        m_cache = m_shell.makeCacheDir() + u'/';
        QVERIFY(TWMSDMSERVER::ensure()->SocketServer->Connected());
        SysInfo = TSYSINFO{};
        SysInfo.OpID = u"admin"_s;
        TDMLimitList::ensure();
        ReloadLimitLists(SysInfo.OpID, true);

        MainWindowHooks &hooks = mainWindowHooks();
        hooks = MainWindowHooks{};
        InstallMsgClientLink(hooks);
        hooks.createNavigator = [](TWMSMainFrm &frm) -> QWidget * {
            auto *navigator = new QLineEdit;
            navigator->setObjectName(u"SubMfrm"_s);
            frm.mdiArea()->addSubWindow(navigator)->show();
            return navigator;
        };
        m_dialogs.emplace(mrYes);
        m_frm = std::make_unique<TWMSMainFrm>();
        m_frm->show();
        m_creationDialogs = m_dialogs->texts();
        // Registered, and the message client connected to the server.
        QVERIFY(TMainWindowLink::of(*m_frm).MsgClientLink().ClientWnd > 0);
        QVERIFY(!m_server.waitFor(u"connected "_s).isEmpty());
        // On PostgreSQL the other machine works through a server of its own on the same
        // database, which does not tell the message server: the shell's server hears of the
        // change from PostgreSQL.
        if (testingPostgres()) {
            m_otherServer.setDatabase(m_shell.server.database());
            QVERIFY2(m_otherServer.start({}, &why), qPrintable(why));
        }
        m_otherMachine = connectTo(testingPostgres() ? m_otherServer.port() : m_shell.server.port());
    }

    void cleanupTestCase()
    {
        m_frm.reset();
        m_dialogs.reset();
        m_client.stop();
        mainWindowHooks() = MainWindowHooks{};
        ShellFixture::deleteAppComponent(u"DMLimitList"_s);
        ShellFixture::deleteDataModule();
    }

    void changeOnAnotherMachineReachesTheCache()
    {
        // The first change finds no versions: each table is copied whole, then merged after.
        QCOMPARE(updateQuery(*m_otherMachine, u"update CD_Guige1 set Guige1MC = '墨黑' where Guige1DM = '01'"_s), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_frm->stat1->currentMessage(), Updated, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!refresher().running(), 30000);
        QCOMPARE(colourName(m_cache, u"01"_s), u"墨黑"_s);
        QVERIFY(CacheVersion::read(m_cache, u"CD_SpList"_s).held());
        // The note goes after a few seconds.
        QTRY_COMPARE_WITH_TIMEOUT(m_frm->stat1->currentMessage(), QString(), 15000);

        const int runs = refresher().runs();
        QCOMPARE(updateQuery(*m_otherMachine, u"update CD_Guige1 set Guige1MC = '雪白' where Guige1DM = '02'"_s), 0);
        QTRY_COMPARE_WITH_TIMEOUT(colourName(m_cache, u"02"_s), u"雪白"_s, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_frm->stat1->currentMessage(), Updated, 30000);
        QCOMPARE(refresher().runs(), runs + 1);
        // No window was shown for it, and the clerk was asked nothing.
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(m_dialogs->texts(), m_creationDialogs);
    }

    void burstOfChangesGivesFewRefreshes()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!refresher().running(), 30000);
        const int runs = refresher().runs();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 1000; ++i)
            QCOMPARE(updateQuery(*m_otherMachine, u"update CD_Guige1 set Guige1MC = '第%1' where "
                                                  "Guige1DM = '03'"_s.arg(i)),
                     0);
        const qint64 elapsed = clock.elapsed();
        QTRY_COMPARE_WITH_TIMEOUT(colourName(m_cache, u"03"_s), u"第999"_s, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!refresher().running(), 30000);
        // One message per gathering window at most, and a run only when the last has ended.
        const int made = refresher().runs() - runs;
        qInfo("1,000 changes in %lld ms: %d background refreshes", elapsed, made);
        QVERIFY2(made >= 1 && made <= elapsed / 100 + 3,
                 qPrintable(u"%1 refreshes for 1,000 changes in %2 ms"_s.arg(made).arg(elapsed)));
    }

    void failedRefreshIsLoggedAndTriedAgain()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!refresher().running(), 30000);
        // A cache folder that cannot take files: the run fails, says so in the log only.
        const QString moved = m_cache.chopped(1) + u".away"_s;
        QVERIFY(QDir().rename(m_cache, moved));
        QSignalSpy failed(&refresher(), &TBackgroundRefresh::Failed);
        const int runs = refresher().runs();
        QCOMPARE(updateQuery(*m_otherMachine, u"update CD_Guige1 set Guige1MC = '失' where Guige1DM = '04'"_s), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty() && !refresher().running(), 30000);
        // Every run while the folder is away fails, those for the burst's messages still on
        // their way included, and none says a word to the clerk.
        QCOMPARE(failed.size(), refresher().runs() - runs);
        for (const QList<QVariant> &why : std::as_const(failed))
            QVERIFY2(why.value(0).toString().contains(u"文件夹不存在"_s), qPrintable(why.value(0).toString()));
        QCOMPARE(m_dialogs->texts(), m_creationDialogs);
        // The next change tries again, and brings the one before as well.
        QVERIFY(QDir().rename(moved, m_cache));
        QCOMPARE(updateQuery(*m_otherMachine, u"update CD_Guige1 set Guige1MC = '得' where Guige1DM = '05'"_s), 0);
        QTRY_COMPARE_WITH_TIMEOUT(colourName(m_cache, u"05"_s), u"得"_s, 30000);
        QCOMPARE(colourName(m_cache, u"04"_s), u"失"_s);
    }
};

WMS_TEST_MAIN(TestCachePush)
#include "tst_cachepush.moc"
