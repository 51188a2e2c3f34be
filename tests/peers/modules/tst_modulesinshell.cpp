// The module libraries inside the real shell: opened by the shell's loader in its main window,
// changing the demo server's data through the shell's data module, and the change reaching the
// local cache through the shell's refresh.
#include "ModuleHost.h"
#include "data/DataSet.h"
#include "support/DialogRecorder.h"
#include "support/ShellFixture.h"
#include "support/TestMain.h"
#include "wmsclient/mainwindow/MainWindowHooks.h"
#include "wmsclient/mainwindow/WMSMain.h"
#include "wmsclient/modules/DllModule.h"
#include "wmsclient/session/Session.h"
#include "wmsclient/startup/WMSDMServer.h"

#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

// The demo server and the module slots last for the whole run, while the main window, the dialog
// recorder and the data module are replaced around each test row. Data saved by one row is
// therefore still on the server for the next.
class tst_ModulesInShell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void formOfEveryLibraryOpens_data();
    void formOfEveryLibraryOpens();
    void changeReachesTheCache_data();
    void changeReachesTheCache();

private:
    QWidget *open(const QString &library, const QString &formClass);
    QList<QWidget *> forms(const QString &formName) const;

    ShellFixture m_shell;
    std::optional<DialogRecorder> m_dialogs;
    std::unique_ptr<TWMSMainFrm> m_frm;
    // One slot per library, in the order of the list in open(). They are not reset between tests,
    // so a library used in one row keeps its slot's state in later ones.
    TDllModule m_modules[5] = {};
};

void tst_ModulesInShell::initTestCase()
{
    QString why;
    QVERIFY2(m_shell.startServer(&why), qPrintable(why));
}

void tst_ModulesInShell::init()
{
    // The hooks are global, so they go back to their defaults before the window is made. Otherwise
    // one test's hooks could act in the next.
    mainWindowHooks() = MainWindowHooks{};
    m_dialogs.emplace();
    // cleanup deletes the data module after each row, so the connection has to be checked anew,
    // before a window and forms that depend on it are opened.
    QVERIFY(TWMSDMSERVER::ensure()->SocketServer->Connected());
    m_frm = std::make_unique<TWMSMainFrm>();
    m_frm->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frm.get()));
    // The window's own start-up warnings (no cache files here) are not the modules'.
    m_dialogs->calls.clear();
    // Clearing the whole record first keeps values of an earlier test out of the session. The
    // operator and warehouse set here are the ones formOfEveryLibraryOpens looks for in the form
    // headers.
    SysInfo = TSYSINFO{};
    SysInfo.OpID = u"op1"_s;
    SysInfo.OpName = u"张晓明"_s;
    SysInfo.DefCKDM = u"CK02"_s;
    SysInfo.DefCKMC = u"成品二号仓"_s;
}

void tst_ModulesInShell::cleanup()
{
    // Taken down in the reverse order of init: the window and the forms in it go before the data
    // module they work with.
    m_frm.reset();
    m_dialogs.reset();
    ShellFixture::deleteDataModule();
}

// Opens a form as a navigator button does; the form itself, or nullptr.
QWidget *tst_ModulesInShell::open(const QString &library, const QString &formClass)
{
    // The position in this list picks the library's slot in m_modules, so callers must pass one of
    // these names, spelled with .dll.
    const int index = int(QStringList{u"WmsBaseData.dll"_s, u"WmsInOut.dll"_s, u"WmsStock.dll"_s,
                                      u"WmsCharts.dll"_s, u"WmsReports.dll"_s}
                              .indexOf(library));
    LoadDllForm(library, formClass, m_modules[index]);
    const QList<QWidget *> found = forms(formClass.mid(1));
    // The form is looked up in the main window after the call. Two windows with the same name give
    // nullptr just as none does, so a command that opened a second copy fails in the caller.
    return found.size() == 1 ? found.first() : nullptr;
}

QList<QWidget *> tst_ModulesInShell::forms(const QString &formName) const
{
    QList<QWidget *> found;
    for (QMdiSubWindow *sub : m_frm->mdiArea()->subWindowList()) {
        // A subwindow can be without a widget, so that is checked before its name is read.
        if (sub->widget() && sub->widget()->objectName() == formName)
            found.append(sub->widget());
    }
    return found;
}

void tst_ModulesInShell::formOfEveryLibraryOpens_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("formClass");
    QTest::addColumn<QString>("caption");
    QTest::newRow("base data") << u"WmsBaseData.dll"_s << u"TCK"_s << u"仓库维护"_s;
    QTest::newRow("in and out") << u"WmsInOut.dll"_s << u"TTHListFrm"_s << u"退货单"_s;
    QTest::newRow("stock") << u"WmsStock.dll"_s << u"TStorageAdjFrm"_s << u"仓库调整单"_s;
    QTest::newRow("charts") << u"WmsCharts.dll"_s << u"TWMSMgrChartManagerFrm"_s << u"经理图表"_s;
    QTest::newRow("reports") << u"WmsReports.dll"_s << u"TWMSReportManagerFrm"_s
                             << u"报表分析管理器"_s;
}

void tst_ModulesInShell::formOfEveryLibraryOpens()
{
    QFETCH(QString, library);
    QFETCH(QString, formClass);
    QFETCH(QString, caption);
    QWidget *form = open(library, formClass);
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), caption);
    QCOMPARE(form->findChild<QLabel *>(u"lblOperator"_s)->text(), u"操作员：张晓明（op1）"_s);
    QCOMPARE(form->findChild<QLabel *>(u"lblWarehouse"_s)->text(),
             u"当前仓库：成品二号仓（CK02）"_s);
    // Errors are looked for in two places: a message box that belongs to the form, and the dialogs
    // caught by the recorder since init cleared it.
    QVERIFY(!form->findChild<QMessageBox *>());
    QVERIFY2(m_dialogs->calls.isEmpty(), qPrintable(m_dialogs->texts().join(u'\n')));
    // A second command brings the same form forward.
    QCOMPARE(open(library, formClass), form);
    QCOMPARE(forms(formClass.mid(1)).size(), 1);
}

void tst_ModulesInShell::changeReachesTheCache_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << u"象牙白"_s;
    // The quote would end a string literal if the value were pasted into an SQL statement. The row
    // passes only if the text comes back from the cache character for character.
    QTest::newRow("hostile") << u"O'Brien'); drop table CD_Guige1; --"_s;
}

// Follows one edit all the way: typed into the grid, saved to the server, fetched again by the
// shell's refresh and read from the cache file. Both rows edit the same record on the same server,
// so the second replaces the name saved by the first.
void tst_ModulesInShell::changeReachesTheCache()
{
    QFETCH(QString, value);
    const QString cacheFile = m_shell.makeCacheDir() + u"/CD_Guige1.dat"_s;
    // A file left by an earlier row would make the existence check after the refresh meaningless.
    QFile::remove(cacheFile);
    QWidget *form = open(u"WmsBaseData.dll"_s, u"TGuige1"_s);
    QVERIFY(form);
    auto *grid = form->findChild<QTableView *>(u"Grid"_s);
    // Makes sure the row about to be edited is code 02, the record looked up in the cache at the
    // end.
    QCOMPARE(grid->model()->index(1, 0).data().toString(), u"02"_s);
    QVERIFY(TypeIntoCell(grid, 1, 1, value));
    form->findChild<QPushButton *>(u"btnSave"_s)->click();
    QMessageBox *box = OpenMessage(form);
    QVERIFY(box);
    QCOMPARE(box->text(), u"保存成功。是否立即更新本地基础资料？"_s);
    // Saving alone must not touch the cache. The file may appear only after the question is
    // answered with yes.
    QVERIFY(!QFile::exists(cacheFile));
    QVERIFY(Answer(box, u"是"_s)); // the shell's refresh window runs to its end

    QVERIFY(QFile::exists(cacheFile));
    TDataSet cached;
    cached.LoadFromFile(cacheFile);
    // The cache must hold the whole table and not just the changed record, and the edit must not
    // have added a row.
    QCOMPARE(cached.RecordCount(), 8);
    QVERIFY(cached.Locate(u"Guige1DM"_s, u"02"_s));
    QCOMPARE(cached.FieldByName(u"Guige1MC"_s).AsString(), value);
    // A neighbouring record keeps its name, which shows that the save changed only the edited one.
    QVERIFY(cached.Locate(u"Guige1DM"_s, u"01"_s));
    QCOMPARE(cached.FieldByName(u"Guige1MC"_s).AsString(), u"黑色"_s);
    QVERIFY2(m_dialogs->calls.isEmpty(), qPrintable(m_dialogs->texts().join(u'\n')));
}

WMS_TEST_MAIN(tst_ModulesInShell)
#include "tst_modulesinshell.moc"
