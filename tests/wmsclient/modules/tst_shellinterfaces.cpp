// What module forms reach in the shell: the main window as the application's "MainForm" with
// its interfaces, and the data module's server link against the real application server.
#include "ModuleTestShell.h"

#include "data/DataSet.h"
#include "sdk/ModuleForm.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

// Runs the shell's module-facing functions against a live server and checks what a module gets
// back. Qt Test starts the server once in initTestCase, then wraps each test, and each data row,
// in init and cleanup, which begin and end a shell session on the shared fixture. Tests that need
// the main window create it themselves, since the window interfaces are null without one; the
// server link needs only the data module. SQL goes out through the link, and cached tables come
// back through the window after a refresh.
class TestShellInterfaces : public QObject {
    Q_OBJECT
private:
    // Shared by all tests: the server it starts outlives the single test, while begin() and end()
    // bracket each one.
    ModuleTestShell m_shell;

    // Looks up one colour by code, with the code passed through QuotedStr as a module would do it.
    static WmsRows selectGuige1(IWmsServerLink &link, const QString &code)
    {
        WmsRows rows;
        QString error;
        const int result = link.SelectRows(
            u"select Guige1DM, Guige1MC from CD_Guige1 where Guige1DM = "_s + link.QuotedStr(code),
            rows, error);
        // A failure is only logged; the caller then gets the rows object without the expected row,
        // so its size check is what fails the test.
        if (result != 0)
            qWarning("select failed: %d %s", result, qPrintable(error));
        return rows;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        QVERIFY2(m_shell.startServer(&why), qPrintable(why));
    }

    void init() { QVERIFY(m_shell.begin(TSYSINFO{}, false)); }
    void cleanup() { m_shell.end(); }

    // The window is registered by its constructor and deregistered by its destructor, so a module
    // must fetch the pointers anew and not keep them past the window's life.
    void mainWindowIsTheMainFormWhileItLives()
    {
        QVERIFY(!WmsMainForm());
        // Held by pointer so that the window can be destroyed in the middle of the test.
        auto frm = std::make_unique<TWMSMainFrm>();
        QCOMPARE(WmsMainForm(), frm.get());
        QCOMPARE(WmsMdiArea(), frm->mdiArea());
        QVERIFY(WmsMainInterface<IWmsMainNotify>());
        QVERIFY(WmsMainInterface<IWmsShellCommands>());
        frm.reset();
        QVERIFY(!WmsMainForm());
        QVERIFY(!WmsMainInterface<IWmsSysInfo>());
        // With no window, WmsSysInfo() still answers with a record, its OpName empty, whereas
        // WmsMainInterface gives null.
        QCOMPARE(WmsSysInfo().OpName, QString());
    }

    void sysInfoIsACopyOfTheRecord()
    {
        // Set after the window's own start-up steps, which write some of these fields.
        TWMSMainFrm frm;
        SysInfo.OpName = u"测试员"_s;
        SysInfo.DefCKMC = u"一号仓"_s;
        SysInfo.IsAdmin = true;
        TSYSINFO copy = WmsSysInfo();
        QCOMPARE(copy.OpName, u"测试员"_s);
        QCOMPARE(copy.DefCKMC, u"一号仓"_s);
        QVERIFY(copy.IsAdmin);

        // A switch of user and a new current warehouse leave the copy as it was.
        SysInfo.OpName.append(u"乙"_s);
        // The append edits the string in place and this line replaces the whole record, so a copy
        // that still referred to either would show the change.
        SysInfo = TSYSINFO{};
        SysInfo.DefCKMC = u"二号仓"_s;
        QCOMPARE(copy.OpName, u"测试员"_s);
        QCOMPARE(copy.DefCKMC, u"一号仓"_s);
        QCOMPARE(WmsSysInfo().DefCKMC, u"二号仓"_s);
    }

    // The two calls that return a value give 0; the other two return nothing, so the unchanged
    // window title stands as the check that nothing visible happened.
    void notificationsDoNothing()
    {
        TWMSMainFrm frm;
        IWmsMainNotify *notify = WmsMainInterface<IWmsMainNotify>();
        QVERIFY(notify);
        QCOMPARE(notify->NotifyText(u"x"_s, 1, 2), 0);
        notify->NotifyValue(3);
        notify->NotifyState(4);
        QCOMPARE(notify->NotifyCode(5, u"y"_s), 0);
        QCOMPARE(frm.windowTitle(), u"OrvaltWMS仓库管理系统"_s);
        m_shell.dialogs->calls.clear();
    }

    void serverLinkReadsAndWrites()
    {
        IWmsServerLink *link = WmsServerLink();
        QVERIFY(link);
        WmsRows rows = selectGuige1(*link, u"01"_s);
        QCOMPARE(rows.fields, QStringList({u"Guige1DM"_s, u"Guige1MC"_s}));
        QCOMPARE(rows.rows.size(), 1);
        QCOMPARE(rows.rows[0][1].toString(), u"黑色"_s);

        // A hostile value goes in quoted and comes back as typed.
        const QString hostile = u"x'); drop table CD_Guige1; --"_s;
        QString error;
        // The result is a status, not a row count: this insert adds one row and still gives 0.
        QCOMPARE(link->UpdateQuery(
                     u"insert into CD_Guige1 (Guige1DM, Guige1MC, SortNo) values ("_s +
                         link->QuotedStr(u"T9"_s) + u", "_s + link->QuotedStr(hostile) + u", 9)"_s,
                     error),
                 0);
        QVERIFY(error.isEmpty());
        rows = selectGuige1(*link, u"T9"_s);
        QCOMPARE(rows.rows.size(), 1);
        QCOMPARE(rows.rows[0][1].toString(), hostile);
        // Had the quote in the value ended the literal, the drop would have taken the table along;
        // finding 01 shows that it is still there.
        QCOMPARE(selectGuige1(*link, u"01"_s).rows.size(), 1);
        QVERIFY(m_shell.dialogs->calls.isEmpty());
    }

    void refreshBaseDataTakesAChangeIntoTheCache()
    {
        const QString cacheFile = m_shell.shell.makeCacheDir() + u"/CD_Guige1.dat"_s;
        TWMSMainFrm frm;
        IWmsServerLink *link = WmsServerLink();
        QVERIFY(link);
        QString error;
        QCOMPARE(link->UpdateQuery(u"insert into CD_Guige1 (Guige1DM, Guige1MC, SortNo) "
                                   "values ('T8', '新颜色', 8)"_s,
                                   error),
                 0);
        IWmsShellCommands *shell = WmsMainInterface<IWmsShellCommands>();
        QVERIFY(shell);
        shell->RefreshBaseData();
        // Reads the file itself rather than asking the shell, so the check covers what the refresh
        // wrote to disk.
        TDataSet cached;
        cached.LoadFromFile(cacheFile);
        QVERIFY(cached.Locate(u"Guige1DM"_s, u"T8"_s));
        QCOMPARE(cached.FieldByName(u"Guige1MC"_s).AsString(), u"新颜色"_s);

        // A module reads it through the shell, as the shell keeps it: a change of a large
        // table lies beside its file after the next refresh, and is in the rows all the same.
        IWmsBaseDataCache *cache = WmsMainInterface<IWmsBaseDataCache>();
        QVERIFY(cache);
        // The subquery picks the lowest code, so the test depends on no particular product being
        // in the data.
        QCOMPARE(link->UpdateQuery(u"update CD_SpList set SPMC = '缓存里的名字' where SPDM = "
                                   "(select min(SPDM) from CD_SpList)"_s,
                                   error),
                 0);
        shell->RefreshBaseData();
        QVERIFY(QFile::exists(m_shell.shell.makeCacheDir() + u"/CD_SpList.chg"_s));
        WmsRows rows;
        // The lower-case name is deliberate: tables are matched without regard to case.
        QCOMPARE(cache->CachedRows(u"cd_splist"_s, rows, error), 0);
        QCOMPARE(rows.fields.value(0), u"SPDM"_s);
        const qsizetype name = rows.fields.indexOf(u"SPMC"_s);
        // indexOf gives -1 for a missing field and 0 is already SPDM, so only a position above 0
        // is right.
        QVERIFY(name > 0);
        QVERIFY(std::any_of(rows.rows.cbegin(), rows.rows.cend(), [&](const QVariantList &row) {
            return row.value(name).toString() == u"缓存里的名字"_s;
        }));
        QCOMPARE(cache->CachedRows(u"CD_Guige1"_s, rows, error), 0);
        // Relies on Guige1DM being the first field of the cached table.
        QVERIFY(std::any_of(rows.rows.cbegin(), rows.rows.cend(),
                            [](const QVariantList &row) { return row.value(0) == u"T8"_s; }));
    }

    void cachedRowsRefused_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("error");
        QTest::newRow("not cached") << u"CD_User"_s << u"“CD_User”不是基础资料缓存表。"_s;
        QTest::newRow("a path") << u"../Data"_s << u"“../Data”不是基础资料缓存表。"_s;
        QTest::newRow("a permission list") << u"VW_LimitList"_s
                                           << u"“VW_LimitList”不是基础资料缓存表。"_s;
        // The expected text stops at the opening quote because the file path that follows differs
        // between machines; this is why the test compares with startsWith.
        QTest::newRow("no cache yet") << u"CD_Guige2"_s
                                      << u"基础资料缓存“CD_Guige2”无法读取：无法打开文件“"_s;
    }

    void cachedRowsRefused()
    {
        QFETCH(QString, table);
        QFETCH(QString, error);
        // Empties the cache, then makes the folder again, so that the last data row meets a
        // missing file in an existing folder. The other rows are refused by table name.
        QVERIFY(QDir(m_shell.shell.makeCacheDir()).removeRecursively());
        m_shell.shell.makeCacheDir();
        TWMSMainFrm frm;
        // A marker field: a refused call must leave the caller's rows as they were.
        WmsRows rows{{u"kept"_s}, {}};
        QString said;
        QCOMPARE(WmsMainInterface<IWmsBaseDataCache>()->CachedRows(table, rows, said), -1);
        QVERIFY2(said.startsWith(error), qPrintable(said));
        QCOMPARE(rows.fields, QStringList{u"kept"_s});
    }

    // Two kinds of failure with different results: 2 when the server rejects the statement, -1
    // when the link is down.
    void serverLinkFailures_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("linkDown");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("error");
        QTest::newRow("bad statement")
            << u"select nothing from nowhere"_s << false << 2 << u"查询语句发生错误！"_s;
        QTest::newRow("link down") << u"select * from CD_Guige1"_s << true << -1
                                   << u"系统处于离线状态，稍后系统将进行连接..."_s;
    }

    void serverLinkFailures()
    {
        QFETCH(QString, sql);
        QFETCH(bool, linkDown);
        QFETCH(int, result);
        QFETCH(QString, error);
        // Only the connection is closed. The data module stays, so WmsServerLink() still returns a
        // link and the failure shows up in the calls made on it.
        if (linkDown)
            TWMSDMSERVER::find()->SocketServer->SetConnected(false);
        IWmsServerLink *link = WmsServerLink();
        QVERIFY(link);
        WmsRows rows{{u"kept"_s}, {{1}}};
        QString text;
        QCOMPARE(link->SelectRows(sql, rows, text), result);
        QCOMPARE(text, error);
        QCOMPARE(rows.fields, QStringList{u"kept"_s});
        QString updateText;
        // The condition 1 = 0 matches no row, so the statement can succeed without changing data.
        const int updateResult =
            link->UpdateQuery(u"update CD_Guige1 set SortNo = 1 where 1 = 0"_s, updateText);
        // In the bad statement row the update must give 0 straight after the failed select: a
        // rejected query does not spoil the link for the next call.
        QCOMPARE(updateResult, linkDown ? -1 : 0);
        QCOMPARE(updateText, linkDown ? error : QString());
        QVERIFY(m_shell.dialogs->calls.isEmpty());
    }

    // The link belongs to the data module, not the window, so deleting the module is enough to
    // make it null.
    void noDataModuleNoLink()
    {
        ShellFixture::deleteDataModule();
        QVERIFY(!WmsServerLink());
    }
};

// Because the Q_OBJECT class is defined in a .cpp file, the generated moc code has to be included
// after it, as the next line does.
WMS_TEST_MAIN(TestShellInterfaces)
#include "tst_shellinterfaces.moc"
