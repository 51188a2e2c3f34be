/*
 * Drives the dialog in which an operator picks the current warehouse, from its layout to the
 * command that opens it. Most form tests set the session through login, fill the dialog with
 * FormShow and compare the grid as text lines; the saving tests also compare SysInfo and the Users
 * row read back from the server. The command tests go through TWMSMainFrm, where a ModalDriver
 * waits for the dialog, because the triggering call does not return while a modal dialog is open.
 * The Users rows are inserted once and shared, so a default saved by one test is still there for
 * the next.
 */
#include "NavigatorSetUp.h"

#include "data/DataSet.h"
#include "support/DialogRecorder.h"
#include "support/ShellFixture.h"
#include "support/TestMain.h"
#include "wmsclient/mainwindow/MainWindowHooks.h"
#include "wmsclient/mainwindow/WMSMain.h"
#include "wmsclient/navigator/CurrentWarehouse.h"
#include "wmsclient/navigator/MyDefCKDMUnit.h"
#include "wmsclient/navigator/NavigatorHooks.h"
#include "wmsclient/serverlink/RemoteCalls.h"
#include "wmsclient/session/Session.h"
#include "wmsclient/serverlink/WMSDMServer.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// What the grid shows, one line per row: mark, code, name.
QStringList gridLines(const QTableView &grid)
{
    // Reads the model, not the painted cells, so it works on a form that was never shown. A cell
    // without a check state gives 0, which is Qt::Unchecked, and reads as "[ ] ".
    const QAbstractItemModel *m = grid.model();
    QStringList lines;
    for (int r = 0; r < m->rowCount(); ++r) {
        const bool checked = m->index(r, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
        lines << (checked ? u"[x] "_s : u"[ ] "_s) + m->index(r, 1).data().toString() + u' ' +
                     m->index(r, 2).data().toString();
    }
    return lines;
}

// visualRect is in viewport coordinates, so the events go to the viewport and the row must be laid
// out and scrolled into view. The plain click comes first because an item view accepts a double
// click only on the item that was pressed before it.
void doubleClickRow(QTableView &grid, int row)
{
    const QRect cell = grid.visualRect(grid.model()->index(row, 1));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
}

} // namespace

class TestMyDefCKDM : public QObject {
    Q_OBJECT
private:
    // Has to precede the references below, which bind to its members.
    NavigatorTestRun m_run;
    ShellFixture &m_shell = m_run.shell;
    std::optional<DialogRecorder> &m_dialogs = m_run.dialogs;

    TSocketConnection *link() const { return TWMSDMSERVER::find()->SocketServer; }

    // The operator's stored default as the server holds it.
    QString storedDefault(const QString &opId)
    {
        // Asks the server and not SysInfo, so it needs the link up. opId is put into the statement
        // as it stands and must hold no quote. A failed query or a missing row gives "?", which
        // matches none of the expected "code name" texts.
        TDataSet row;
        if (RemoteSelectData(row, u"select DefCKDM, DefCKMC from Users where OpID = '"_s + opId +
                                      u'\'') != 0 ||
            row.IsEmpty())
            return u"?"_s;
        return row.FieldByName(u"DefCKDM"_s).AsString() + u' ' +
               row.FieldByName(u"DefCKMC"_s).AsString();
    }

    // Sets the session by hand instead of running the profile step. CK00 is not among the
    // warehouses the dialog offers, so finding it afterwards shows that a save left the session
    // alone.
    void login(const QString &opId, bool isAdmin)
    {
        SysInfo.OpID = opId;
        SysInfo.IsAdmin = isAdmin;
        SysInfo.DefCKDM = u"CK00"_s;
        SysInfo.DefCKMC = u"原仓库"_s;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        // d_list and d_list2 have the same warehouse list because saving changes the row for the
        // rest of the run: once d_list has stored Q'1, only d_list2 still has no default. The
        // trigger fires on updates alone, so d_refuse can be read and its dialog filled, and just
        // the save fails.
        const QString rows =
            u"insert into CD_CK (CKDM, CKMC, IsUse) values ('Q''1', '引号仓', 1);"
            "insert into Users (OpID, OpName, GropID, AllCKIF, CKDM, DefCKDM, DefCKMC) values "
            "('d_admin', '甲', '''100''', 0, '''CK02''', 'CK03', '退货仓'),"
            "('d_all', '乙', '''200''', 1, null, null, null),"
            "('d_list', '丙', '''200''', 0, '''CK03'',''Q''1''', 'CK01', '成品一号仓'),"
            "('d_list2', '庚', '''200''', 0, '''CK03'',''Q''1''', null, null),"
            "('d_empty', '丁', '''200''', 0, null, null, null),"
            "('d_blank', '戊', '''200''', 0, '', null, null),"
            "('d_refuse', '辛', '''200''', 1, null, null, null);"
            "create trigger refuse before update on Users when old.OpID = 'd_refuse' "
            "begin select raise(abort, 'refused'); end;"_s;
        QVERIFY2(m_run.start(rows, &why), qPrintable(why));
    }

    void init() { QVERIFY(m_run.begin()); }
    void cleanup() { m_run.end(); }

    void theDialog()
    {
        // FormShow is not called here, so titles, column widths and the child datasets must be in
        // place once the form is constructed.
        TMyDefCKDMFrm form;
        QCOMPARE(form.objectName(), u"MyDefCKDMFrm"_s);
        QCOMPARE(form.windowTitle(), u"欢迎设置我的当前仓库"_s);
        QCOMPARE(form.RzLabel5->text(), u"我管理的仓库列表"_s);
        QCOMPARE(form.RzBitBtn2->text(), u"保存"_s);
        QCOMPARE(form.RzBitBtn1->text(), u"关闭"_s);
        QTableView *grid = form.DBGridEh1;
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
        const QStringList titles{u"选择"_s, u"仓库代码"_s, u"仓库名称"_s};
        const QList<int> widths{45, 120, 317};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(grid->model()->headerData(i, Qt::Horizontal).toString(), titles[i]);
            QCOMPARE(grid->columnWidth(i), widths[i]);
        }
        for (const char *name : {"dx_main", "cds", "cds_main"})
            QVERIFY2(form.findChild<TDataSet *>(QString::fromLatin1(name)), name);
        // Created before the click, since a spy records only signals emitted after it is
        // connected. The close button must end the dialog with mrCancel, not merely hide it.
        QSignalSpy finished(&form, &QDialog::finished);
        form.show();
        QTest::mouseClick(form.RzBitBtn1, Qt::LeftButton);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(mrCancel));
    }

    void filling_data()
    {
        QTest::addColumn<QString>("opId");
        QTest::addColumn<bool>("isAdmin");
        QTest::addColumn<QStringList>("lines");
        // The row stores AllCKIF 0 and a list of only CK02, so all five warehouses appear on
        // account of isAdmin alone.
        QTest::newRow("administrator without AllCKIF: every warehouse, the default marked")
            << u"d_admin"_s << true
            << QStringList{u"[ ] CK01 成品一号仓"_s, u"[ ] CK02 成品二号仓"_s, u"[x] CK03 退货仓"_s,
                           u"[ ] CK04 面辅料仓"_s, u"[ ] Q'1 引号仓"_s};
        // Depends on d_all still having no default, so it has to run before the tests that save
        // one for that operator.
        QTest::newRow("all-warehouses operator without default: the first marked")
            << u"d_all"_s << false
            << QStringList{u"[x] CK01 成品一号仓"_s, u"[ ] CK02 成品二号仓"_s, u"[ ] CK03 退货仓"_s,
                           u"[ ] CK04 面辅料仓"_s, u"[ ] Q'1 引号仓"_s};
        // The stored default CK01 is not in the list 'CK03','Q'1', so it is not added; the mark
        // falls on CK03, the first row.
        QTest::newRow("listed operator, default not listed: the first marked")
            << u"d_list"_s << false << QStringList{u"[x] CK03 退货仓"_s, u"[ ] Q'1 引号仓"_s};
        QTest::newRow("no warehouse list: nothing to choose")
            << u"d_empty"_s << false << QStringList();
        QTest::newRow("an empty list: nothing to choose") << u"d_blank"_s << false << QStringList();
    }
    // FormShow also returns true when there is nothing to list, and an empty grid brings up no
    // dialog by itself. Painting of the grid must be on again when it returns, or the rows would
    // not be drawn.
    void filling()
    {
        QFETCH(QString, opId);
        QFETCH(bool, isAdmin);
        QFETCH(QStringList, lines);
        login(opId, isAdmin);
        TMyDefCKDMFrm form;
        QVERIFY(form.FormShow());
        QCOMPARE(gridLines(*form.DBGridEh1), lines);
        QVERIFY(form.DBGridEh1->updatesEnabled());
        QVERIFY(m_dialogs->calls.isEmpty());
    }

    void markingAndSaving_data()
    {
        QTest::addColumn<QString>("opId");
        QTest::addColumn<int>("doubleClicked"); // -1: none
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("stored");
        // Rows count from 0, so 2 is CK03. The mark moves there from CK01, which was marked at
        // opening, and only one row stays marked.
        QTest::newRow("double-clicked row")
            << u"d_all"_s << 2
            << QStringList{u"[ ] CK01 成品一号仓"_s, u"[ ] CK02 成品二号仓"_s, u"[x] CK03 退货仓"_s,
                           u"[ ] CK04 面辅料仓"_s, u"[ ] Q'1 引号仓"_s}
            << u"CK03 退货仓"_s;
        QTest::newRow("a code holding a quote")
            << u"d_list"_s << 1 << QStringList{u"[ ] CK03 退货仓"_s, u"[x] Q'1 引号仓"_s}
            << u"Q'1 引号仓"_s;
        QTest::newRow("without double-clicking: the row marked at opening")
            << u"d_list2"_s << -1 << QStringList{u"[x] CK03 退货仓"_s, u"[ ] Q'1 引号仓"_s}
            << u"CK03 退货仓"_s;
    }
    void markingAndSaving()
    {
        QFETCH(QString, opId);
        QFETCH(int, doubleClicked);
        QFETCH(QStringList, lines);
        QFETCH(QString, stored);
        login(opId, false);
        TMyDefCKDMFrm form;
        QVERIFY(form.FormShow());
        form.show();
        // The clicks need real cell positions, so the window has to be on screen before
        // doubleClickRow asks for them.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        if (doubleClicked >= 0)
            doubleClickRow(*form.DBGridEh1, doubleClicked);
        QCOMPARE(gridLines(*form.DBGridEh1), lines);
        QTest::mouseClick(form.RzBitBtn2, Qt::LeftButton);
        QCOMPARE(m_dialogs->texts(), QStringList{u"我的当前仓库设置成功！"_s});
        QCOMPARE(m_dialogs->calls.first().type, DlgType::Information);
        QCOMPARE(m_dialogs->calls.first().buttons, DlgButtons::Yes);
        // Session and server are compared separately, because a save has to update both.
        QCOMPARE(SysInfo.DefCKDM + u' ' + SysInfo.DefCKMC, stored);
        QCOMPARE(storedDefault(opId), stored);
        // Saving leaves the dialog open.
        QVERIFY(form.isVisible());
    }

    void saveFailures_data()
    {
        QTest::addColumn<QString>("opId");
        QTest::addColumn<bool>("linkDown");
        QTest::addColumn<QString>("message");
        QTest::addColumn<DlgType>("type");
        // The refusal comes from the trigger, and its message is looked up by result number. A
        // link that is down takes another path, with a fixed text and the Information type.
        QTest::newRow("the server refuses the update")
            << u"d_refuse"_s << false << ResultMessage(3) << DlgType::Error;
        QTest::newRow("the link is down")
            << u"d_all"_s << true << u"保存失败！"_s << DlgType::Information;
        QTest::newRow("nothing to choose")
            << u"d_empty"_s << false << u"没有可以选择的仓库！"_s << DlgType::Warning;
    }
    // The stored default is read before anything fails and again at the end, and both must agree,
    // while SysInfo keeps the values from login. The link is cut only after FormShow, since
    // otherwise the filling would fail and not the save.
    void saveFailures()
    {
        QFETCH(QString, opId);
        QFETCH(bool, linkDown);
        QFETCH(QString, message);
        QFETCH(DlgType, type);
        login(opId, false);
        const QString before = storedDefault(opId);
        TMyDefCKDMFrm form;
        QVERIFY(form.FormShow());
        if (linkDown)
            link()->SetConnected(false);
        // Calls the handler directly, so the form need not be shown.
        form.RzBitBtn2Click();
        QCOMPARE(m_dialogs->texts(), QStringList{message});
        QCOMPARE(m_dialogs->calls.first().type, type);
        QCOMPARE(SysInfo.DefCKDM, u"CK00"_s);
        QCOMPARE(SysInfo.DefCKMC, u"原仓库"_s);
        // storedDefault queries the server, so the link has to be restored first.
        link()->SetConnected(true);
        QCOMPARE(storedDefault(opId), before);
    }

    void aFillingErrorKeepsItClosed()
    {
        login(u"d_all"_s, false);
        TWMSMainFrm frm;
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        // Cut once the main window is up, so that the one recorded error belongs to the command
        // and not to the window's creation. The driver is there to close the dialog if it opens
        // after all, which then fails the check on seen and does not block the test.
        link()->SetConnected(false);
        ModalDriver driver(u"MyDefCKDMFrm"_s, [](QWidget *dialog) { dialog->close(); });
        RunCurrentWarehouseCommand(frm);
        QVERIFY(!driver.seen);
        QCOMPARE(m_dialogs->calls.size(), 1);
        QCOMPARE(m_dialogs->calls.first().type, DlgType::Error);
        QVERIFY(!m_dialogs->calls.first().text.isEmpty());
    }

    void refusedWithABusinessFormOpen_data()
    {
        QTest::addColumn<bool>("minimised");
        QTest::newRow("a form open") << false;
        QTest::newRow("a form minimised") << true;
    }
    // A minimised form counts as open too. The navigator also sits in the MDI area, yet
    // theCommandFromTheDesktop gets its dialog, so the desktop itself does not block the command.
    void refusedWithABusinessFormOpen()
    {
        QFETCH(bool, minimised);
        login(u"d_all"_s, false);
        TWMSMainFrm frm;
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        // The area wraps the widget in a subwindow and owns both, so nothing is deleted here.
        QMdiSubWindow *form = frm.mdiArea()->addSubWindow(new QWidget);
        form->show();
        if (minimised)
            form->showMinimized();
        ModalDriver driver(u"MyDefCKDMFrm"_s, [](QWidget *dialog) { dialog->close(); });
        frm.findChild<QAction *>(u"N37"_s)->trigger(); // "我的当前仓库"
        QVERIFY(!driver.seen);
        QCOMPARE(m_dialogs->texts(), QStringList{u"设置当前我的仓库，请关闭所有窗体！"_s});
        QCOMPARE(m_dialogs->calls.first().type, DlgType::Warning);
        QCOMPARE(m_dialogs->calls.first().buttons, DlgButtons::Yes);
    }

    // The whole command: the dialog opens over the desktop, a row is chosen and saved, and
    // the dialog is gone once closed.
    void theCommandFromTheDesktop()
    {
        login(u"d_all"_s, false);
        TWMSMainFrm frm;
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        // A QPointer turns null when its widget is destroyed, so the check on it after the command
        // proves that the dialog was deleted and not just hidden. It and seenLines are declared
        // before the driver, whose action writes to them by reference.
        QPointer<QWidget> shown;
        QStringList seenLines;
        ModalDriver driver(u"MyDefCKDMFrm"_s, [&](QWidget *dialog) {
            shown = dialog;
            auto *grid = dialog->findChild<QTableView *>(u"DBGridEh1"_s);
            doubleClickRow(*grid, 1);
            // Taken while the dialog still exists, as the grid is gone by the time trigger
            // returns.
            seenLines = gridLines(*grid);
            dialog->findChild<QPushButton *>(u"RzBitBtn2"_s)->click();
            // Saving leaves the dialog open, so the close button is needed to end the modal loop;
            // without it the driver would close the dialog after its time bound and set forced.
            dialog->findChild<QPushButton *>(u"RzBitBtn1"_s)->click();
        });
        frm.findChild<QAction *>(u"N37"_s)->trigger(); // "我的当前仓库"
        QVERIFY(driver.seen);
        QVERIFY(!driver.forced);
        QVERIFY(!shown);
        // value(1) gives an empty string when the action never ran, so the comparison fails
        // without reading past the end of the list.
        QCOMPARE(seenLines.value(1), u"[x] CK02 成品二号仓"_s);
        QCOMPARE(m_dialogs->texts(), QStringList{u"我的当前仓库设置成功！"_s});
        QCOMPARE(SysInfo.DefCKDM, u"CK02"_s);
        QCOMPARE(storedDefault(u"d_all"_s), u"CK02 成品二号仓"_s);
    }
};

WMS_TEST_MAIN(TestMyDefCKDM)
#include "tst_mydefckdm.moc"
