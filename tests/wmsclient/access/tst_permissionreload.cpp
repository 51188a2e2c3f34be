// The rights of the demo operators as the menu and the navigator show them, and the reload
// that follows an announced change of rights.
#include "wmsclient/permissions/AccessView.h"

#include "data/DataPacket.h"
#include "support/DialogRecorder.h"
#include "support/ShellFixture.h"
#include "support/TestMain.h"
#include "wmsclient/access/DMLimitList.h"
#include "wmsclient/access/MyThread.h"
#include "wmsclient/mainwindow/MainWindowHooks.h"
#include "wmsclient/mainwindow/WMSMain.h"
#include "wmsclient/serverlink/WMSDMServer.h"
#include "wmsclient/session/Session.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

// One server and one cache folder serve all tests here, so a test that changes the database must
// have it restored. The module, the main window and the dialog recorder are made anew for each
// test.
class TestPermissionReload final : public QObject {
    Q_OBJECT

    ShellFixture m_shell;
    QString m_cache;
    std::optional<DialogRecorder> m_dialogs;
    std::unique_ptr<TWMSMainFrm> m_frm;
    // Shared with the connected lambda, so the list lives as long as either of them needs it.
    std::shared_ptr<QList<QThread *>> m_reloads;

    QString listFile() const { return m_cache + u"/VW_LimitList.dat"_s; }
    QString detailFile() const { return m_cache + u"/VW_LimitListmx.dat"_s; }

    // As the log-in leaves it: the operator's lists fetched and copied to the cache.
    void logIn(const QString &opId)
    {
        // Clears whatever the previous test left, including IsAdmin, before the operator is set.
        // The module has to exist before the reload, which raises without it.
        SysInfo = TSYSINFO{};
        SysInfo.OpID = opId;
        TDMLimitList::ensure();
        ReloadLimitLists(opId, true);
    }

    TWMSMainFrm &showMainWindow()
    {
        m_frm = std::make_unique<TWMSMainFrm>();
        m_frm->FormShow();
        return *m_frm;
    }

    // Asks the list held in memory, not the server or the cache copy.
    bool listHolds(const QString &id) const
    {
        return DMLimitList->VW_LimitList->Locate(u"FunctionsID"_s, id, true);
    }

    // The recorder is replaced before each test, so this covers the dialogs of the current test
    // alone.
    QStringList permissionBoxes() const { return m_dialogs->texts().filter(u"权限控制错误"_s); }

    // Records the thread of every reload of the lists from now on.
    void watchReloads()
    {
        m_reloads = std::make_shared<QList<QThread *>>();
        // A direct connection runs the lambda on the thread that emits the signal, so
        // currentThread() is the thread of the reload. A queued one would record the main thread
        // whatever happened.
        connect(
            DMLimitList, &TDMLimitList::reloaded, this,
            [list = m_reloads] { list->append(QThread::currentThread()); }, Qt::DirectConnection);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        QVERIFY2(m_shell.startServer(&why), qPrintable(why));
        m_cache = m_shell.makeCacheDir();
        InstallAccessTestHooks();
        // Without both hooks the window would have no navigator or permissions to compare, so the
        // whole run stops here.
        QVERIFY(mainWindowHooks().createNavigator && mainWindowHooks().applyPermissions);
    }

    void init()
    {
        m_dialogs.emplace();
        QVERIFY(TWMSDMSERVER::ensure()->SocketServer->Connected());
    }

    // The window goes before the recorder, so a dialog shown while it closes is still caught. The
    // delete takes back the right that the reload test grants, even if that test failed halfway;
    // after the other tests it finds no such row.
    void cleanup()
    {
        DeleteMainWindow(m_frm);
        m_dialogs.reset();
        ShellFixture::deleteAppComponent(u"DMLimitList"_s);
        QVERIFY(m_shell.server.exec(u"delete from SYS_GroupRight where GroupID = '200' "
                                    "and FunctionsID = '0060-0010'"_s));
    }

    // The hooks are global, so they are set back to their defaults.
    void cleanupTestCase()
    {
        mainWindowHooks() = MainWindowHooks{};
        ShellFixture::deleteDataModule();
    }

    void demoOperators_data()
    {
        QTest::addColumn<QString>("opId");
        QTest::addColumn<bool>("seesEverything");
        QTest::newRow("inbound clerk") << u"op1"_s << false;
        QTest::newRow("administrator") << u"admin"_s << true;
    }

    void demoOperators()
    {
        QFETCH(QString, opId);
        QFETCH(bool, seesEverything);
        logIn(opId);

        TWMSMainFrm &frm = showMainWindow();

        // logIn() sets no more than the operator's id, so a true value here was worked out
        // afterwards.
        QCOMPARE(SysInfo.IsAdmin, seesEverything); // from the operator's groups on the server
        QSet<QString> inbound;
        for (const auto &f : AccessTable::functions())
            if (f.id.startsWith(u"0050-"_s))
                inbound << f.id;
        // Pins the number of inbound functions. If the prefix matched nothing, the expected view
        // would shrink to that of an operator without rights.
        QCOMPARE(inbound.size(), 6);
        const AccessView expected =
            seesEverything ? AccessTable::everything(frm) : AccessTable::grantedView(inbound);
        const AccessView seen = CurrentView(frm);
        QVERIFY2(seen == expected, qPrintable(seen.differenceFrom(expected)));
        QVERIFY2(permissionBoxes().isEmpty(), qPrintable(permissionBoxes().join(u'\n')));
    }

    // Grants op1's group one more right on the server after log-in and follows it into the list in
    // memory. The window and the cache copies must stay as they were.
    void reloadRunsOnTheMainThreadAndLeavesTheViewAlone()
    {
        logIn(u"op1"_s);
        TWMSMainFrm &frm = showMainWindow();
        const AccessView before = CurrentView(frm);
        const QByteArray listCopy = PacketFile::read(listFile());
        const QByteArray detailCopy = PacketFile::read(detailFile());
        // Makes sure the right is new, or the wait below would end before a reload had run.
        QVERIFY(!listHolds(u"0060-0010"_s));
        QVERIFY(m_shell.server.exec(u"insert into SYS_GroupRight values ('200', '0060-0010')"_s));

        // Begins after the log-in, whose own reload would otherwise be counted.
        watchReloads();
        QPointer<MyThread> reload = StartLimitListReload();
        QVERIFY(reload);

        // Looking at the list without pause meanwhile is safe only because the reload runs
        // on this thread; a reload on the other thread would meet these reads (the
        // ThreadSanitizer run of this test reports that).
        QDeadlineTimer deadline(10000);
        // The reload needs this thread's event loop, so the events are processed here; a plain
        // wait would block it until the deadline.
        while (!listHolds(u"0060-0010"_s) && !deadline.hasExpired())
            QCoreApplication::processEvents();
        QVERIFY(listHolds(u"0060-0010"_s));
        QTRY_VERIFY(!reload); // it deleted itself
        // Exactly one entry, so the notification led to one reload and that one ran on this
        // thread.
        QCOMPARE(*m_reloads, QList<QThread *>{thread()});
        QCOMPARE(CurrentView(frm), before);
        QCOMPARE(PacketFile::read(listFile()), listCopy);
        QCOMPARE(PacketFile::read(detailFile()), detailCopy);
        // The copy was written at log-in and is now older than the list, which shows that the new
        // rows went to memory alone.
        QVERIFY(DMLimitList->VW_LimitList->Data() != listCopy);
    }

    // The second reload is started before events are processed, while the first is still pending.
    // Two entries show that they are not merged into one.
    void twoNotificationsInARowBothReload()
    {
        logIn(u"op1"_s);
        watchReloads();

        QPointer<MyThread> first = StartLimitListReload();
        QPointer<MyThread> second = StartLimitListReload();

        QVERIFY(first && second && first != second);
        QTRY_VERIFY(!first && !second);
        QCOMPARE(*m_reloads, (QList<QThread *>{thread(), thread()}));
    }

    // cleanup() has removed the module and this test does not create it, so the call must return
    // null instead of starting a thread.
    void nothingToReloadWithoutTheModule()
    {
        SysInfo.OpID = u"op1"_s;
        QVERIFY(!StartLimitListReload());
    }

    // The administrator's window is open first, so rights left over from that session would show
    // up as a difference.
    void failedFetchForTheNextOperatorGrantsOnlyTheSharedEntries()
    {
        logIn(u"admin"_s);
        TWMSMainFrm &frm = showMainWindow();
        // Renamed rather than dropped, because the later tests use the same server.
        QVERIFY(m_shell.server.exec(u"alter table SYS_Function rename to SYS_Function_off"_s));

        // The switch of user: the new operator's fetch fails.
        SysInfo.OpID = u"op1"_s;
        ReloadLimitLists(u"op1"_s, true);
        // The same window is set up again instead of a new one, as what it showed before must
        // disappear.
        frm.FormCreate();
        frm.FormShow();

        // Put back ahead of the checks, so that a failing check cannot leave the server without
        // the table.
        QVERIFY(m_shell.server.exec(u"alter table SYS_Function_off rename to SYS_Function"_s));
        QVERIFY(!SysInfo.IsAdmin);
        const AccessView seen = CurrentView(frm);
        // An empty set of granted functions leaves the entries that need no right.
        const AccessView expected = AccessTable::grantedView({});
        QVERIFY2(seen == expected, qPrintable(seen.differenceFrom(expected)));
        QVERIFY2(permissionBoxes().isEmpty(), qPrintable(permissionBoxes().join(u'\n')));
    }
};

WMS_TEST_MAIN(TestPermissionReload)
#include "tst_permissionreload.moc"
