// Switching user and changing the password, against the real application server.
#include "wmsclient/permissions/AccessView.h"
#include "wmsclient/session/ServerSetUp.h"

#include "data/DataSet.h"
#include "platform/StringRules.h"
#include "support/DialogRecorder.h"
#include "support/LinkCutter.h"
#include "support/ShellFixture.h"
#include "support/TestMain.h"
#include "wmsclient/access/DMLimitList.h"
#include "wmsclient/dialogs/SessionCommands.h"
#include "wmsclient/mainwindow/MainWindowHooks.h"
#include "wmsclient/mainwindow/StatusPanels.h"
#include "wmsclient/mainwindow/WMSMain.h"
#include "wmsclient/navigator/NavigatorSetUp.h"
#include "wmsclient/serverlink/RemoteCalls.h"
#include "wmsclient/serverlink/WMSDMServer.h"
#include "wmsclient/session/Session.h"

#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Types into a dialog's fields by component name, then presses its buttons in order.
void fill(QWidget *dialog, const QList<std::pair<QString, QString>> &fields)
{
    // setText() replaces the text at once and sends no key events. Entry::Keyboard in switchTo()
    // covers real typing.
    for (const auto &[name, text] : fields)
        dialog->findChild<QLineEdit *>(name)->setText(text);
}

// click() returns after the slots connected to the button have run, so the outcome can be checked
// on the next line.
void press(QWidget *dialog, const QString &button)
{
    dialog->findChild<QPushButton *>(button)->click();
}

// What a switch that did not happen leaves as it was: the operator, his lists and his view.
struct SessionState {
    // A copy, which later changes to the global SysInfo do not reach.
    TSYSINFO info;
    // The operator for whom the permission lists are held, kept beside SysInfo because the two
    // could drift apart in a half-finished switch.
    QString listOperator;
    // The raw data of VW_LimitList, compared as bytes.
    QByteArray list;
    AccessView view;

    // Takes the snapshot from the globals SysInfo and DMLimitList; the window is needed only for
    // its view. Call it before the switch is started.
    static SessionState of(const TWMSMainFrm &frm)
    {
        return {SysInfo, DMLimitList->VW_LimitListOperator, DMLimitList->VW_LimitList->Data(),
                CurrentView(frm)};
    }
};

// Checks field by field, so that a failure names what changed. A failed check returns to the
// caller, which goes on.
void compareSession(const SessionState &before, const TWMSMainFrm &frm)
{
    QCOMPARE(SysInfo.OpID, before.info.OpID);
    QCOMPARE(SysInfo.OpName, before.info.OpName);
    QCOMPARE(SysInfo.IsRFID, before.info.IsRFID);
    QCOMPARE(DMLimitList->VW_LimitListOperator, before.listOperator);
    QCOMPARE(DMLimitList->VW_LimitList->Data(), before.list);
    QVERIFY(CurrentView(frm) == before.view);
}

} // namespace

// Each test logs in through logIn(), which builds the session and the main window, then runs a
// menu command whose modal dialog is worked by a ModalDriver. The server and the relay serve the
// whole run; the hooks, the recorder, the window and the data module are renewed for every row.
class TestSwitchUser final : public QObject {
    Q_OBJECT

    ShellFixture m_shell;
    // Built only once the server is running, because it needs the server's port.
    std::unique_ptr<LinkCutter> m_cutter;
    // Emplaced anew in init(), so every row starts with no recorded messages.
    std::optional<DialogRecorder> m_dialogs;
    // Declared last and so destroyed first, while the fixture it works with still exists.
    std::unique_ptr<TWMSMainFrm> m_frm;

    // As the log-in and the loader leave it, then the main window as it is first shown.
    TWMSMainFrm &logIn(const QString &opId)
    {
        // Starts from a blank session, so that nothing of the previous operator remains.
        SysInfo = TSYSINFO{};
        SysInfo.OpID = opId;
        // The permission lists are in place before the window is built, so that what it shows can
        // follow them.
        TDMLimitList::ensure();
        ReloadLimitLists(opId, true);
        m_frm = std::make_unique<TWMSMainFrm>();
        m_frm->FormShow();
        return *m_frm;
    }

    // trigger() runs the command directly and returns only when its modal dialog has closed. A
    // driver for that dialog must therefore exist before this call.
    void command(const QString &item) { m_frm->findChild<QAction *>(item)->trigger(); }

    // How switchTo() fills in the dialog: by setting the fields and pressing the button, or by key
    // strokes alone.
    enum class Entry { Buttons, Keyboard };

    // Runs "切换用户" and logs in as opId in its dialog: typed into the fields and "登陆"
    // pressed, or as a clerk types, the number, Enter, the password, Enter.
    bool switchTo(const QString &opId, const QString &password, Entry entry = Entry::Buttons)
    {
        // Created before the command is triggered, as the command blocks while the dialog is open.
        // The lambda captures by reference, which holds because the dialog is closed before this
        // function returns.
        ModalDriver driver(u"SwitchUserFrm"_s, [&](QWidget *dialog) {
            if (entry == Entry::Keyboard) {
                // The focus comes with the window's activation, which may follow its showing.
                QTRY_COMPARE_WITH_TIMEOUT(dialog->focusWidget(), dialog->findChild<QLineEdit *>(u"RzEdit1"_s),
                                          10000);
                // The focus widget is looked up again for every key stroke, so the password goes
                // wherever Enter has moved the focus. If Enter in the number field did not move
                // it, the log-in would fail.
                for (const QString &typed : {opId, password}) {
                    QTest::keyClicks(dialog->focusWidget(), typed);
                    QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
                }
            } else {
                fill(dialog, {{u"RzEdit1"_s, opId}, {u"RzEdit2"_s, password}});
                press(dialog, u"RzBitBtn1"_s);
            }
            // Still open after a refusal: the operator gives up.
            if (dialog->isVisible())
                press(dialog, u"RzBitBtn2"_s);
        });
        command(u"N33"_s);
        // True means that the dialog appeared and did not have to be forced, not that the switch
        // succeeded. A refused switch also returns true, so callers check SysInfo or the messages.
        return driver.seen && !driver.forced;
    }

    // The rows of a permission list's cache file.
    QList<Row> cachedRows(const QString &fileName) const
    {
        // Reads the file from disk into a data set of its own, independent of the lists held in
        // memory.
        TDataSet file;
        file.LoadFromFile(m_shell.filePath(u"CacheData/"_s + fileName));
        return file.Rows();
    }

    // Asks the server for the stored value. A failed query or a missing row gives "(none)", which
    // can never equal a digest, so the comparison in the test fails with a readable value.
    QString storedDigest(const QString &opId)
    {
        TDataSet row;
        if (RemoteSelectData(row, u"select PASSWORD from Users where OpID="_s + sqlText(opId))
                != 0
            || row.IsEmpty())
            return u"(none)"_s;
        row.First();
        return row.FieldByName(u"PASSWORD"_s).AsString();
    }

private Q_SLOTS:
    // The order matters: the server must run before its port is known, the relay needs that port,
    // and the client's connection file must name the relay before init() connects for the first
    // time.
    void initTestCase()
    {
        QString why;
        // The server's output is searched by changePassword() for the new password and its digest.
        QVERIFY2(m_shell.startServer(&why, {u"--trace"_s}), qPrintable(why));
        // The link goes through a relay that a test can cut in the middle of a switch.
        m_cutter = std::make_unique<LinkCutter>(m_shell.server.port());
        m_shell.writeDataDat(m_cutter->port());
        WriteSysInfoFile(m_shell.makeCacheDir(), true);
        // Both accounts start with the password "old". The first is changed by the tests, the
        // second can never be.
        QVERIFY(addUsers(m_shell.server,
                         {{u"pw1"_s, u"改密员"_s, md5Hex("old")},
                          {u"pw3"_s, u"拒改员"_s, md5Hex("old")}}));
        // Any update of the row pw3 is aborted inside the database. Its look-up and the check of
        // the old password still work, so only the final write fails.
        QVERIFY(m_shell.server.exec(u"create trigger pw3_refused before update on Users "
                                    u"when old.OpID = 'pw3' begin select raise(abort, 'no'); end"_s));
    }

    // Sets up the hooks and an empty recorder, and makes sure that the client is connected.
    void init()
    {
        InstallAccessTestHooks();
        InstallSessionCommands(mainWindowHooks());
        m_dialogs.emplace();
        // cleanup() deletes the data module, so ensure() builds a new one with a new link. This
        // matters most after the test that cuts the connection.
        QVERIFY(TWMSDMSERVER::ensure()->SocketServer->Connected());
    }

    // The window goes first, while the hooks and the data module it may use are still there.
    void cleanup()
    {
        m_frm.reset();
        m_dialogs.reset();
        // The hooks are global; the empty set keeps those of one row from reaching the next.
        mainWindowHooks() = MainWindowHooks{};
        ShellFixture::deleteDataModule();
    }

    void refusedWhileABusinessFormIsOpen_data()
    {
        QTest::addColumn<bool>("minimised");
        QTest::newRow("open") << false;
        QTest::newRow("minimised") << true;
    }

    void refusedWhileABusinessFormIsOpen()
    {
        QFETCH(bool, minimised);
        TWMSMainFrm &frm = logIn(u"admin"_s);
        // The MDI area takes over the sub-window, so it is destroyed together with the main
        // window.
        QMdiSubWindow *form = frm.mdiArea()->addSubWindow(new QWidget);
        // A minimised form still counts as open and must block the switch as well.
        minimised ? form->showMinimized() : form->show();

        // False because the dialog never appears: the command stops at the warning.
        QVERIFY(!switchTo(u"op1"_s, u"op1"_s));
        QCOMPARE(m_dialogs->texts(), QStringList{u"选择切换用户，请关闭所有窗体"_s});
        QCOMPARE(m_dialogs->calls.first().type, DlgType::Warning);
        QCOMPARE(SysInfo.OpID, u"admin"_s);
    }

    // The null message of the first row stands for "no message", and its empty number selects the
    // cancel path in the test.
    void refusalsAndCancelChangeNothing_data()
    {
        QTest::addColumn<QString>("opId");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("cancel") << u""_s << u""_s << QString();
        QTest::newRow("disabled") << u"off1"_s << u"off1"_s << u"此用户已经被停用，请核实！"_s;
        QTest::newRow("wrong password") << u"op1"_s << u"op2"_s << u"密码错误！请重新输入！！"_s;
        QTest::newRow("unknown") << u"nobody"_s << u"x"_s << u"无效的用户，请核查！"_s;
    }

    void refusalsAndCancelChangeNothing()
    {
        QFETCH(QString, opId);
        QFETCH(QString, password);
        QFETCH(QString, message);
        TWMSMainFrm &frm = logIn(u"admin"_s);
        const SessionState before = SessionState::of(frm);

        // Cancels without typing anything. In the other rows switchTo() cancels after the refusal.
        if (opId.isEmpty()) {
            ModalDriver driver(u"SwitchUserFrm"_s,
                               [](QWidget *dialog) { press(dialog, u"RzBitBtn2"_s); });
            command(u"N33"_s);
            QVERIFY(driver.seen && !driver.forced);
        } else {
            QVERIFY(switchTo(opId, password));
        }
        // isNull() tells the null string of the cancel row from a real text, so that row expects
        // an empty list.
        QCOMPARE(m_dialogs->texts(), message.isNull() ? QStringList() : QStringList{message});
        // Makes sure the snapshot was taken of a loaded session; comparing two empty ones would
        // prove nothing.
        QCOMPARE(before.listOperator, u"admin"_s);
        compareSession(before, frm);
    }

    // Switches to an operator with fewer rights and back, and checks the session, the cache files
    // and the view each time. The way back shows that menu items taken away are restored.
    void adminToClerkAndBack()
    {
        TWMSMainFrm &frm = logIn(u"admin"_s);
        const AccessView everything = AccessTable::everything(frm);
        QVERIFY(CurrentView(frm) == everything);
        // Kept for comparison, since the switch overwrites these files.
        const QList<Row> adminList = cachedRows(u"VW_LimitList.dat"_s);
        const QList<Row> adminDetail = cachedRows(u"VW_LimitListmx.dat"_s);

        QVERIFY(switchTo(u"op1"_s, u"op1"_s, Entry::Keyboard));
        QCOMPARE(SysInfo.OpID, u"op1"_s);
        // The switch wrote the new operator's lists to the cache files.
        QCOMPARE(cachedRows(u"VW_LimitList.dat"_s), DMLimitList->VW_LimitList->Rows());
        QCOMPARE(cachedRows(u"VW_LimitListmx.dat"_s), DMLimitList->VW_LimitListMX->Rows());
        // Without this, the comparisons above would also pass if both the file and the memory
        // still held the lists of admin.
        QVERIFY(cachedRows(u"VW_LimitList.dat"_s) != adminList);
        QVERIFY(cachedRows(u"VW_LimitListmx.dat"_s) != adminDetail);
        QVERIFY(!SysInfo.IsAdmin);
        QCOMPARE(frm.stat1->panelText(4), SysInfo.OpName);
        QCOMPARE(DMLimitList->VW_LimitListOperator, u"op1"_s);
        // The expected view is derived from the new operator's own list: the function numbers it
        // grants determine what the window may show.
        QSet<QString> granted;
        for (const Row &row : DMLimitList->VW_LimitList->Rows())
            granted << row.value(DMLimitList->VW_LimitList->FieldIndex(u"FunctionsID"_s)).toString();
        const AccessView clerk = CurrentView(frm);
        QVERIFY2(clerk == AccessTable::grantedView(granted),
                 qPrintable(clerk.differenceFrom(AccessTable::grantedView(granted))));
        // The clerk must really have lost something, or the switch back would have nothing to
        // restore.
        QVERIFY(clerk.menuItems.size() < everything.menuItems.size());

        QVERIFY(switchTo(u"admin"_s, u"admin"_s));
        QVERIFY(SysInfo.IsAdmin);
        QVERIFY2(CurrentView(frm) == everything, qPrintable(CurrentView(frm).differenceFrom(everything)));
        QCOMPARE(frm.mdiArea()->subWindowList().size(), 1); // still the one navigator
        QVERIFY(m_dialogs->texts().isEmpty());
    }

    // The server goes away after the new operator was checked, while his lists are fetched.
    void serverGoneDuringTheSwitchKeepsThePreviousSession()
    {
        TWMSMainFrm &frm = logIn(u"admin"_s);
        const SessionState before = SessionState::of(frm);

        m_cutter->cutAtRequest(2); // the operator's look-up passes, the first list fetch breaks
        // True although the switch fails, because the dialog was shown and then closed without
        // being forced.
        QVERIFY(switchTo(u"op1"_s, u"op1"_s));
        // Confirms that the second request was reached and the link was broken there, not earlier
        // or later.
        QVERIFY(m_cutter->cut());
        QCOMPARE(before.listOperator, u"admin"_s);
        // op1 had already passed the password check, yet the session, the lists and the view must
        // still be those of admin.
        compareSession(before, frm);
    }

    // The last column names the password that must be valid afterwards: the old one after a
    // refusal, the new one after a change.
    void changePassword_data()
    {
        QTest::addColumn<QString>("opId");
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored"); // the password whose digest is stored afterwards
        const QString done = u"密码已经修改，请牢记！"_s;
        QTest::newRow("empty number") << u""_s << u"old"_s << u"n"_s << u"n"_s
                                      << u"操作员号不能为空！"_s << u"old"_s;
        // The check for an empty number looks at the text as typed. Three blanks pass it and then
        // fail as an unknown number, with a different message.
        QTest::newRow("blanks are the empty number")
            << u"   "_s << u"old"_s << u"n"_s << u"n"_s << u"无效的工号！！"_s << u"old"_s;
        QTest::newRow("unknown number")
            << u"nobody"_s << u"old"_s << u"n"_s << u"n"_s << u"无效的工号！！"_s << u"old"_s;
        // The old password is not trimmed, so "old " does not match "old".
        QTest::newRow("old with a trailing blank")
            << u"pw1"_s << u"old "_s << u"n"_s << u"n"_s << u"旧密码输入错误！"_s << u"old"_s;
        QTest::newRow("entries differ")
            << u"pw1"_s << u"old"_s << u"n1"_s << u"n2"_s << u"两次密码输入不一致！"_s << u"old"_s;
        // The number and the new password are trimmed: " pw1" finds pw1, and "  Kx7#q 9 " equals
        // its confirmation "Kx7#q 9". The blank inside is kept.
        QTest::newRow("blanks around the new one")
            << u" pw1"_s << u"old"_s << u"  Kx7#q 9 "_s << u"Kx7#q 9"_s << done << u"Kx7#q 9"_s;
        QTest::newRow("a quote") << u"pw1"_s << u"old"_s << u"it's; drop table Users"_s
                                 << u"it's; drop table Users"_s << done
                                 << u"it's; drop table Users"_s;
        // An empty new password is accepted, and the digest of the empty string is stored.
        QTest::newRow("empty new password")
            << u"pw1"_s << u"old"_s << u""_s << u""_s << done << u""_s;
        QTest::newRow("update refused: code 3")
            << u"pw3"_s << u"old"_s << u"n"_s << u"n"_s << ResultMessage(3) << u"old"_s;
    }

    void changePassword()
    {
        QFETCH(QString, opId);
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(QString, confirmation);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        // The account whose digest is checked at the end. Rows with an empty or unknown number
        // look at pw1, which must not have changed.
        const QString target = Trim(opId) == u"pw3"_s ? u"pw3"_s : u"pw1"_s;
        // Earlier rows may have changed this password. The row pw3 needs no reset, as the trigger
        // refuses every update of it.
        QVERIFY(m_shell.server.exec(u"update Users set PASSWORD = '"_s + md5Hex("old")
                                    + u"' where OpID = 'pw1'"_s));
        logIn(u"admin"_s);

        // Stays false if the dialog never appears, so the check below cannot pass by accident.
        bool stayedOpen = false;
        ModalDriver driver(u"UpdateOpPassFrm"_s, [&](QWidget *dialog) {
            // The number is not filled in beforehand, although admin is logged in.
            QCOMPARE(dialog->findChild<QLineEdit *>(u"LabeledEdit1"_s)->text(), QString());
            fill(dialog, {{u"LabeledEdit1"_s, opId},
                          {u"LabeledEdit2"_s, oldPassword},
                          {u"LabeledEdit3"_s, newPassword},
                          {u"LabeledEdit4"_s, confirmation}});
            press(dialog, u"RzBitBtn1"_s);
            // Read before the dialog is cancelled. It must stay open after every outcome, even a
            // successful change.
            stayedOpen = dialog->isVisible();
            press(dialog, u"RzBitBtn2"_s);
        });
        command(u"N9"_s);
        QVERIFY(driver.seen && !driver.forced);
        QVERIFY(stayedOpen);
        QCOMPARE(m_dialogs->texts(), QStringList{message});
        // Success is shown as information, a failed write as an error and a refused entry as a
        // warning.
        const DlgType type = message == u"密码已经修改，请牢记！"_s ? DlgType::Information
                             : message == ResultMessage(3)           ? DlgType::Error
                                                                     : DlgType::Warning;
        QCOMPARE(m_dialogs->calls.first().type, type);
        // The digest is formed over the UTF-8 bytes of the password.
        QCOMPARE(storedDigest(target), md5Hex(stored.toUtf8()));
        QCOMPARE(SysInfo.OpID, u"admin"_s); // the session is not touched

        // The server sees the new password only as its digest, and no log holds either.
        if (type == DlgType::Information && !stored.isEmpty()) {
            // The empty password is left out by the condition above, because contains() finds an
            // empty string in any text.
            QVERIFY(!m_shell.server.output().contains(stored));
            QVERIFY(!m_shell.server.output().contains(md5Hex(stored.toUtf8())));
        }
    }
};

// Supplies the program's entry point. The .moc file is included below because the class with
// Q_OBJECT is defined in this source file.
WMS_TEST_MAIN(TestSwitchUser)
#include "tst_switchuser.moc"
