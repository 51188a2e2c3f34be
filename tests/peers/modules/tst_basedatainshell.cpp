// A base-data form inside the real shell: opened by the shell's loader in its main window, it
// changes the demo server's data through the shell's data module, and the shell's refresh takes
// the change into the local cache.
#include "ModuleHost.h"
#include "data/DataSet.h"
#include "support/DialogRecorder.h"
#include "support/ShellFixture.h"
#include "support/TestMain.h"
#include "wmsclient/mainwindow/MainWindowHooks.h"
#include "wmsclient/mainwindow/WMSMain.h"
#include "wmsclient/modules/DllModule.h"
#include "wmsclient/session/Session.h"
#include "wmsclient/serverlink/WMSDMServer.h"

#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

// Edits one specification name in a real grid, saves it, and follows the value to the cache file
// that the refresh writes. The server starts once for the whole run, while init and cleanup build
// and drop the main window, the dialog recorder and the data module around each data row. Both
// rows edit the same record, code 02, and nothing puts the old name back, so the checks rely only
// on the value just typed and on the untouched record 01.
class tst_BaseDataInShell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void changeReachesTheCache_data();
    void changeReachesTheCache();

private:
    QWidget *open(const QString &library, const QString &formClass);
    QList<QWidget *> forms(const QString &formName) const;

    ShellFixture m_shell;
    std::optional<DialogRecorder> m_dialogs;
    std::unique_ptr<TWMSMainFrm> m_frm;
    TDllModule m_modules[5] = {};
};

void tst_BaseDataInShell::initTestCase()
{
    QString why;
    QVERIFY2(m_shell.startServer(&why), qPrintable(why));
}

void tst_BaseDataInShell::init()
{
    // Hooks are global, so they go back to their defaults before a new window is built.
    mainWindowHooks() = MainWindowHooks{};
    m_dialogs.emplace();
    QVERIFY(TWMSDMSERVER::ensure()->SocketServer->Connected());
    m_frm = std::make_unique<TWMSMainFrm>();
    m_frm->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frm.get()));
    // The window's own start-up warnings (no cache files here) are not the modules'.
    m_dialogs->calls.clear();
    SysInfo = TSYSINFO{};
    SysInfo.OpID = u"op1"_s;
    SysInfo.OpName = u"张晓明"_s;
    SysInfo.DefCKDM = u"CK02"_s;
    SysInfo.DefCKMC = u"成品二号仓"_s;
}

void tst_BaseDataInShell::cleanup()
{
    // The window and the forms in it go first, while the recorder and the data module still exist.
    m_frm.reset();
    m_dialogs.reset();
    ShellFixture::deleteDataModule();
}

// Opens a form as a navigator button does; the form itself, or nullptr.
QWidget *tst_BaseDataInShell::open(const QString &library, const QString &formClass)
{
    // The position in this list picks the module slot, so WmsStock.dll uses m_modules[2]. The
    // library must be one of these five names, spelled exactly so, since indexOf gives -1 for
    // anything else.
    const int index = int(QStringList{u"WmsBaseData.dll"_s, u"WmsInOut.dll"_s, u"WmsStock.dll"_s,
                                      u"WmsCharts.dll"_s, u"WmsReports.dll"_s}
                              .indexOf(library));
    LoadDllForm(library, formClass, m_modules[index]);
    // A form's object name is its class name without the leading T: TGuige1 is looked up as
    // Guige1. No match and a duplicate both give nullptr.
    const QList<QWidget *> found = forms(formClass.mid(1));
    return found.size() == 1 ? found.first() : nullptr;
}

QList<QWidget *> tst_BaseDataInShell::forms(const QString &formName) const
{
    QList<QWidget *> found;
    for (QMdiSubWindow *sub : m_frm->mdiArea()->subWindowList()) {
        if (sub->widget() && sub->widget()->objectName() == formName)
            found.append(sub->widget());
    }
    return found;
}

void tst_BaseDataInShell::changeReachesTheCache_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << u"象牙白"_s;
    // The quote, bracket and comment mark must be stored as plain text and come back unchanged.
    QTest::newRow("hostile") << u"O'Brien'); drop table CD_Guige1; --"_s;
}

void tst_BaseDataInShell::changeReachesTheCache()
{
    QFETCH(QString, value);
    const QString cacheFile = m_shell.makeCacheDir() + u"/CD_Guige1.dat"_s;
    // With the old file gone, its existence later proves that the refresh wrote it.
    QFile::remove(cacheFile);
    QWidget *form = open(u"WmsBaseData.dll"_s, u"TGuige1"_s);
    QVERIFY(form);
    auto *grid = form->findChild<QTableView *>(u"Grid"_s);
    QCOMPARE(grid->model()->index(1, 0).data().toString(), u"02"_s);
    QVERIFY(TypeIntoCell(grid, 1, 1, value));
    form->findChild<QPushButton *>(u"btnSave"_s)->click();
    QMessageBox *box = OpenMessage(form);
    QVERIFY(box);
    QCOMPARE(box->text(), u"保存成功。是否立即更新本地基础资料？"_s);
    // Saving alone must not touch the cache; the file may appear only after the question is
    // answered with yes.
    QVERIFY(!QFile::exists(cacheFile));
    QVERIFY(Answer(box, u"是"_s)); // the shell's refresh window runs to its end

    QVERIFY(QFile::exists(cacheFile));
    TDataSet cached;
    cached.LoadFromFile(cacheFile);
    QCOMPARE(cached.RecordCount(), 8);
    QVERIFY(cached.Locate(u"Guige1DM"_s, u"02"_s));
    QCOMPARE(cached.FieldByName(u"Guige1MC"_s).AsString(), value);
    // A neighbouring record keeps its name, so the edit reached code 02 alone.
    QVERIFY(cached.Locate(u"Guige1DM"_s, u"01"_s));
    QCOMPARE(cached.FieldByName(u"Guige1MC"_s).AsString(), u"黑色"_s);
    QVERIFY2(m_dialogs->calls.isEmpty(), qPrintable(m_dialogs->texts().join(u'\n')));
}

WMS_TEST_MAIN(tst_BaseDataInShell)
#include "tst_basedatainshell.moc"
