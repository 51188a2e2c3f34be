// The shell's main window and the message client with the real programs on a private bus:
// wms-msgserver, QvMessageClient (started on demand or by hand) and wms-msgsend, the main
// window in this process against the real application server.
#include "common/WindowMessages.h"
#include "fixtures/ClientCopy.h"
#include "fixtures/MsgServerFixture.h"
#include "fixtures/PrivateBus.h"
#include "fixtures/RelayStart.h"
#include "fixtures/TestWindowProcess.h"
#include "platform/system/NetworkState.h"
#include "platform/winmsg/MessageWindow.h"
#include "support/DialogRecorder.h"
#include "support/ProcessStop.h"
#include "support/ShellFixture.h"
#include "support/TestMain.h"
#include "wmsclient/access/DMLimitList.h"
#include "wmsclient/mainwindow/MainWindowHooks.h"
#include "wmsclient/mainwindow/WMSMain.h"
#include "wmsclient/msglink/BusCall.h"
#include "wmsclient/msglink/MainWindowLink.h"
#include "wmsclient/msglink/ProcessCheck.h"
#include "wmsclient/session/Session.h"
#include "wmsclient/serverlink/WMSDMServer.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>
#include <signal.h>

using namespace Qt::StringLiterals;

namespace {

const QString ClientName = u"org.orvalt.QvMessageClient"_s;
const QString LeaveQuestion = u"你确定要离开本系统么?"_s;

// Another shell's main window: a window registered through the same link functions.
struct OtherShell {
    // The callback keeps a reference to the caller's list, which must outlive this object. A
    // relayed 7025 is added as "other 7025" to the same list that the main window writes to, so a
    // test can compare the order in which the two were told.
    explicit OtherShell(QStringList &order)
        : window([&order](quint32 msg, qint64, qint64 lParam) {
            if (msg == WM_MSGCLIENT_NOTIFY)
                order << u"other %1"_s.arg(lParam);
            return qint64(0);
        })
    {
    }
    // Runs even when a test has already unregistered the window itself, so a second
    // UnregisterMsgClient() on the same link has to be harmless.
    ~OtherShell() { UnregisterMsgClient(link, window.handle()); }
    void registerWindow() { RegisterMsgClient(link, window.handle()); }

    // Members are destroyed after the destructor's body, so the handle is still valid while the
    // window is being unregistered.
    MessageWindow window;
    TMsgClientLink link;
};

} // namespace

class TestMsgLink final : public QObject {
    Q_OBJECT

    PrivateBus m_bus;
    MsgServerFixture m_server;
    ClientCopy m_client;
    ShellFixture m_shell;
    std::optional<DialogRecorder> m_dialogs;
    std::unique_ptr<TWMSMainFrm> m_frm;
    QStringList m_order;
    // The number the main window was notified of last, and that number at each reload.
    qint64 m_lastMain = 0;
    QList<qint64> m_reloadedAfter;
    // Tells of the latest notification whether it came in while a bus call made by this process
    // was still waiting for its answer.
    bool m_notifiedInCall = false;
    // What the main window shows at creation without any link to the message client.
    QStringList m_creationDialogs;

    QString serviceFile() const
    {
        return m_bus.serviceDir() + u"/org.orvalt.QvMessageClient.service"_s;
    }

    // Dereferences m_frm, so it may be used only between createMainWindow() and leave().
    TMainWindowLink &link() { return TMainWindowLink::of(*m_frm); }

    TWMSMainFrm &createMainWindow()
    {
        m_frm = std::make_unique<TWMSMainFrm>();
        connect(&link(), &TMainWindowLink::notified, this, [this](qint64 lParam) {
            m_order << u"main %1"_s.arg(lParam);
            m_lastMain = lParam;
            m_notifiedInCall = BusCall::pending() > 0;
        });
        return *m_frm;
    }

    // The leaving question answered Yes. The window object stays until the test ends, so
    // that its handle still answers: only leaving's FreeHwnd takes it off the client's list.
    void leave()
    {
        m_frm->close();
        QVERIFY(m_frm->isHidden());
        QVERIFY(link().handle() > 0);
    }

    // True when wms-msgsend ended with exit code 0 within 30 seconds. That says nothing about the
    // windows having been told, so tests follow it with waitForOrder() or another wait.
    bool push(int number)
    {
        QProcess send;
        send.start(QStringLiteral(WMS_BIN_DIR "/wms-msgsend"),
                   {u"--port"_s, QString::number(m_server.port()), QString::number(number)});
        return send.waitForFinished(30000) && send.exitCode() == 0;
    }

    // Looks at the last entry only; callers compare the whole list afterwards. Waiting for the
    // window that registered last means the earlier ones have had their turn.
    bool waitForOrder(const QString &last)
    {
        return QTest::qWaitFor([&] { return !m_order.isEmpty() && m_order.last() == last; }, 30000);
    }

    // Until this many notifications arrived, whichever they are: a wrong one is then seen at
    // once rather than after the bound.
    bool waitForNotifications(qsizetype count)
    {
        return QTest::qWaitFor([&] { return m_order.size() >= count; }, 30000);
    }

    // Until the message client is connected to the message server.
    bool clientConnected() { return !m_server.waitFor(u"connected "_s).isEmpty(); }

    // The pid is 0 while nobody owns the client's name, which the waits here use as "no client
    // running".
    static qint64 clientPid() { return PrivateBus::ownerPid(ClientName); }

    // The count grows over the whole run because the bus is shared, so tests compare it with a
    // value taken at their start.
    int activations() const { return m_bus.activations(ClientName); }

    // Started by the user, and ready once it owns the bus name: a call to the name before
    // that has the bus start a second copy, which finds this one running and stops on its
    // "already running" box.
    bool startClientByHand()
    {
        // The three steps run in this order and stop at the first that fails. Comparing the name's
        // owner with the pid of the started process also rules out a copy that the bus started.
        return m_client.start() &&
               QTest::qWaitFor([&] { return clientPid() == m_client.process().processId(); },
                               30000) &&
               clientConnected();
    }

    bool clientEnds(qint64 pid)
    {
        // Giving up the name and ending the process are two separate events, so both are awaited.
        return QTest::qWaitFor([&] { return clientPid() == 0 && !processExists(pid); }, 30000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!NetworkState::IsConnected())
            QSKIP("no network interface is up on this machine");
        QString why;
        QVERIFY2(startRelayOnDemand(m_bus, m_server, m_client, &why), qPrintable(why));

        QVERIFY2(m_shell.startServer(&why), qPrintable(why));
        m_shell.makeCacheDir();
        QVERIFY(TWMSDMSERVER::ensure()->SocketServer->Connected());
        SysInfo = TSYSINFO{};
        SysInfo.OpID = u"op1"_s;
        TDMLimitList::ensure();
        ReloadLimitLists(SysInfo.OpID, true);
        connect(DMLimitList, &TDMLimitList::reloaded, this, [this] {
            m_reloadedAfter << m_lastMain;
        });

        MainWindowHooks &hooks = mainWindowHooks();
        hooks = MainWindowHooks{};
        {
            DialogRecorder dialogs(mrYes);
            TWMSMainFrm frm;
            m_creationDialogs = dialogs.texts();
        }
        InstallMsgClientLink(hooks);
        hooks.createNavigator = [](TWMSMainFrm &frm) -> QWidget * {
            auto *navigator = new QLineEdit;
            navigator->setObjectName(u"SubMfrm"_s);
            frm.mdiArea()->addSubWindow(navigator)->show();
            return navigator;
        };
    }

    void init()
    {
        m_dialogs.emplace(mrYes);
        m_order.clear();
        m_lastMain = 0;
        m_reloadedAfter.clear();
        QTRY_COMPARE_WITH_TIMEOUT(clientPid(), 0, 30000);
        QVERIFY(TWMSDMSERVER::ensure()->SocketServer->Connected());
    }

    void cleanup()
    {
        // The window goes first, while the recorder can still answer its dialogs and the client is
        // still running.
        m_frm.reset();
        m_dialogs.reset();
        m_client.stop();
        // The tests without a client move the service file aside. It is put back here and not in
        // the tests, so that a failed check cannot leave later tests without a client to start.
        if (QFile::exists(serviceFile() + u".off"_s)) {
            QFile::rename(serviceFile() + u".off"_s, serviceFile());
            PrivateBus::reloadConfig();
        }
        // A client started on demand that a failed test left behind.
        if (const qint64 pid = clientPid())
            ::kill(pid_t(pid), SIGKILL);
        // Takes back the right that clientStartedOnDemandRelaysAndEndsWithTheShells() inserts,
        // which that test expects to be absent at its start. After other tests it deletes nothing.
        m_shell.server.exec(u"delete from SYS_GroupRight where GroupID = '200' "
                            "and FunctionsID = '0060-0010'"_s);
    }

    void cleanupTestCase()
    {
        mainWindowHooks() = MainWindowHooks{};
        ShellFixture::deleteAppComponent(u"DMLimitList"_s);
        ShellFixture::deleteDataModule();
    }

    void processNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("running");
        // The test's own program is one that is certain to be running.
        const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QTest::newRow("file name") << self << true;
        // For a program named tst_msglink this asks for TST_MSGLINK.EXE, which must match, while
        // the shortened tst_msglin further down must not: case and the .exe ending are ignored,
        // but the rest has to be the whole name.
        QTest::newRow("other case, .exe") << self.toUpper() + u".EXE"_s << true;
        QTest::newRow("full path") << QCoreApplication::applicationFilePath() << true;
        QTest::newRow("part of the name") << self.chopped(1) << false;
        QTest::newRow("no such program") << u"wms-no-such-program.exe"_s << false;
        QTest::newRow("empty") << QString() << false;
    }

    void processNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, running);
        QCOMPARE(IsProcessRunning(name), running);
    }

    void clientStartedOnDemandRelaysAndEndsWithTheShells()
    {
        const int activated = activations();
        createMainWindow();
        const qint64 pid = clientPid();
        QVERIFY(pid > 0);
        QVERIFY(link().MsgClientLink().ClientWnd > 0);
        QVERIFY(clientConnected());
        OtherShell other(m_order);
        other.registerWindow();
        QVERIFY(!DMLimitList->VW_LimitList->Locate(u"FunctionsID"_s, u"0060-0010"_s, true));
        QVERIFY(m_shell.server.exec(u"insert into SYS_GroupRight values ('200', '0060-0010')"_s));

        QVERIFY(push(7024));
        QVERIFY(waitForNotifications(2));
        QVERIFY(push(7025));
        QVERIFY(waitForNotifications(4));
        QCOMPARE(m_order,
                 (QStringList{u"main 7024"_s, u"other 7024"_s, u"main 7025"_s, u"other 7025"_s}));
        // Only 7025 reloads the lists, once.
        QTRY_VERIFY_WITH_TIMEOUT(m_reloadedAfter.contains(7025), 30000);
        QCOMPARE(m_reloadedAfter, QList<qint64>{7025});
        QVERIFY(DMLimitList->VW_LimitList->Locate(u"FunctionsID"_s, u"0060-0010"_s, true));

        // After the shell has left, only the other one hears, though its window still answers.
        leave();
        QCOMPARE(m_dialogs->texts(), m_creationDialogs + QStringList{LeaveQuestion});
        m_order.clear();
        QVERIFY(push(7024));
        QVERIFY(waitForOrder(u"other 7024"_s));
        QCOMPARE(m_order, QStringList{u"other 7024"_s});
        QVERIFY(processExists(pid));

        UnregisterMsgClient(other.link, other.window.handle());
        QVERIFY(clientEnds(pid));
        // Started once, and not again while the shells let it go.
        QCOMPARE(activations(), activated + 1);
    }

    void switchOfUserRegistersNoSecondTime()
    {
        TWMSMainFrm &frm = createMainWindow();
        QVERIFY(clientConnected());
        OtherShell other(m_order);
        other.registerWindow();
        // Off the list behind the shell's back: only a second AddHwnd would put it back.
        QVERIFY(other.link.MsgObj.FreeHwnd(link().handle()));
        // A switch of user runs FormCreate() again on the same window.
        frm.FormCreate();
        QVERIFY(push(7024));
        QVERIFY(waitForOrder(u"other 7024"_s));
        QCOMPARE(m_order, QStringList{u"other 7024"_s});
    }

    void clientStartedByTheUserStays()
    {
        const int activated = activations();
        // Started before any window exists, so the main window finds the name already owned and
        // the bus has nothing to start.
        QVERIFY(startClientByHand());
        createMainWindow();
        OtherShell other(m_order);
        other.registerWindow();
        leave();
        UnregisterMsgClient(other.link, other.window.handle());
        QVERIFY(other.link.MsgObj.isEmpty());
        // Still there after every object is gone: a new one is made by the same process.
        other.registerWindow();
        // The object registered anew is served by the process started by hand, so the client
        // outlived its last window.
        QCOMPARE(PrivateBus::ownerPid(other.link.MsgObj.service()), m_client.process().processId());
        QVERIFY(push(7024));
        QVERIFY(waitForOrder(u"other 7024"_s));
        QCOMPARE(m_order, QStringList{u"other 7024"_s});
        QCOMPARE(activations(), activated);
    }

    void restartedClientIsUsedAgain()
    {
        const int activated = activations();
        createMainWindow();
        const qint64 first = clientPid();
        QVERIFY(first > 0);
        QVERIFY(clientConnected());
        // Kept to tell the new client's object from the old one: the bus gives each connection its
        // own unique name and does not use it again.
        const QString firstOwner = link().MsgClientLink().MsgObj.service();
        ::kill(pid_t(first), SIGKILL);
        // The old process must be gone first, or the copy started below would find it running and
        // stop.
        QVERIFY(clientEnds(first));
        // The shell saw it go and holds nothing of it.
        QTRY_VERIFY(link().MsgClientLink().MsgObj.isEmpty());

        QVERIFY(startClientByHand());
        // Nothing is called on the main window here: its link has to notice the new client and
        // register again by itself. The owner's name must differ too, so that the old object
        // cannot pass for the new one.
        QTRY_VERIFY_WITH_TIMEOUT(!link().MsgClientLink().MsgObj.isEmpty() &&
                                     link().MsgClientLink().MsgObj.service() != firstOwner,
                                 30000);
        QVERIFY(push(7024));
        QVERIFY(waitForOrder(u"main 7024"_s));
        QCOMPARE(m_order, QStringList{u"main 7024"_s});
        // The one the user started was found; none was started in the gap between the two.
        QCOMPARE(PrivateBus::ownerPid(link().MsgClientLink().MsgObj.service()),
                 m_client.process().processId());
        // The one extra start is from createMainWindow(); the second client was not started by the
        // bus.
        QCOMPARE(activations(), activated + 1);
    }

    void notificationArrivesWhileTheShellCallsTheClient()
    {
        QVERIFY(startClientByHand());
        // A window registered before the shell's that holds the client up until released.
        QThread holder;
        holder.start();
        QSemaphore release;
        std::atomic<bool> holding = false;
        auto window = std::make_unique<MessageWindow>([&](quint32, qint64, qint64) {
            holding = true;
            release.tryAcquire(1, 60000);
            return qint64(0);
        });
        window->moveToThread(&holder);
        TMsgClientLink holderLink;
        RegisterMsgClient(holderLink, window->handle());
        // The handler let go, the window gone, the thread ended: also when a check fails.
        bool holderEnded = false;
        const auto endHolder = [&] {
            holderEnded = true;
            release.release();
            UnregisterMsgClient(holderLink, window->handle());
            QMetaObject::invokeMethod(window.release(), &QObject::deleteLater);
            holder.quit();
            return holder.wait(30000);
        };
        const auto onFailure = qScopeGuard([&] {
            if (!holderEnded)
                endHolder();
        });
        QVERIFY(!holderLink.MsgObj.isEmpty());
        createMainWindow();

        QVERIFY(push(7025));
        QTRY_VERIFY_WITH_TIMEOUT(holding.load(), 30000);
        // Released once this thread is inside the call: the client then notifies the shell
        // before it can answer.
        QTimer::singleShot(0, this, [&] { release.release(); });
        OtherShell other(m_order);
        other.registerWindow();
        QVERIFY(!other.link.MsgObj.isEmpty());
        QCOMPARE(m_order.value(0), u"main 7025"_s);
        QVERIFY(m_notifiedInCall);
        QTRY_VERIFY_WITH_TIMEOUT(m_reloadedAfter.contains(7025), 30000);
        QCOMPARE(m_reloadedAfter, QList<qint64>{7025});

        QVERIFY(endHolder());
    }

    void noClientAtAll()
    {
        // Without its service file the bus cannot start the client, and none was started by hand.
        // cleanup() restores the file.
        QVERIFY(QFile::rename(serviceFile(), serviceFile() + u".off"_s));
        QVERIFY(PrivateBus::reloadConfig());
        createMainWindow();
        QVERIFY(link().MsgClientLink().MsgObj.isEmpty());
        QCOMPARE(clientPid(), 0);
        leave();
        // A shell without a client asks only the usual question on leaving, with no extra message
        // about the failed link.
        QCOMPARE(m_dialogs->texts(), m_creationDialogs + QStringList{LeaveQuestion});
    }

    void focusNavigator_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("focused");
        QTest::newRow("navigator can take the focus") << true << true;
        QTest::newRow("navigator disabled") << false << false;
    }

    void focusNavigator()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, focused);
        QVERIFY(QFile::rename(serviceFile(), serviceFile() + u".off"_s));
        QVERIFY(PrivateBus::reloadConfig());
        TWMSMainFrm &frm = createMainWindow();
        frm.show();
        QVERIFY(frm.navigator());
        // The focus needs to start in another subwindow, or a navigator that already had it would
        // pass without the message doing anything.
        auto *elsewhere = new QLineEdit;
        frm.mdiArea()->addSubWindow(elsewhere)->show();
        frm.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frm));
        elsewhere->setFocus();
        QTRY_VERIFY(elsewhere->hasFocus());
        frm.navigator()->setEnabled(enabled);

        TestWindowProcess sender;
        QVERIFY(sender.start());
        // The message comes from a separate process and is answered with 0 in both cases, so the
        // result does not tell whether the focus moved. The two checks below do.
        QCOMPARE(sender.send(link().handle(), WM_FOCUS_NAVIGATOR, 0, 0), u"sent 0"_s);
        QCOMPARE(frm.navigator()->hasFocus(), focused);
        QCOMPARE(elsewhere->hasFocus(), !focused);
    }
};

WMS_TEST_MAIN(TestMsgLink)
#include "tst_msglink.moc"
