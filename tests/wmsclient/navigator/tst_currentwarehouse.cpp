/*
 * Checks how the current warehouse is chosen from an operator's stored default, warehouse list and
 * groups, against a server whose test rows are inserted once for the whole run. The tests of the
 * choice set SysInfo.OpID first, then either build the main window, which makes the choice during
 * its creation, or call the profile step and ChooseCurrentWarehouse themselves so that the link
 * can be cut between the two. Results are read back from the global SysInfo, and the recorded
 * dialogs show whether anything was reported. listItems covers the two functions that take a list
 * apart.
 */
#include "NavigatorSetUp.h"

#include "data/DataSet.h"
#include "support/DialogRecorder.h"
#include "support/ShellFixture.h"
#include "support/TestMain.h"
#include "wmsclient/mainwindow/MainWindowHooks.h"
#include "wmsclient/mainwindow/WMSMain.h"
#include "wmsclient/navigator/CurrentWarehouse.h"
#include "wmsclient/navigator/NavigatorHooks.h"
#include "wmsclient/serverlink/RemoteCalls.h"
#include "wmsclient/session/ProfileSteps.h"
#include "wmsclient/session/Session.h"
#include "wmsclient/serverlink/WMSDMServer.h"

#include <optional>

using namespace Qt::StringLiterals;

class TestCurrentWarehouse : public QObject {
    Q_OBJECT
private:
    // Declared ahead of the two references, which bind to its members and so need it constructed
    // first.
    NavigatorTestRun m_run;
    ShellFixture &m_shell = m_run.shell;
    std::optional<DialogRecorder> &m_dialogs = m_run.dialogs;

    // Uses find, not ensure, so it relies on begin having created the data module in init.
    TSocketConnection *link() const { return TWMSDMSERVER::find()->SocketServer; }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        // A doubled quote in the SQL stands for one, so '''CK02'',''CK01''' is stored as
        // 'CK02','CK01', quotes included. For w_quote the stored text is 'Q'1', where the inner
        // quote is part of the code.
        const QString rows =
            u"insert into CD_CK (CKDM, CKMC, IsUse) values ('Q''1', '引号仓', 1);"
            "insert into Users (OpID, OpName, GropID, AllCKIF, CKDM, DefCKDM, DefCKMC) values "
            "('w_def', '甲', '''200''', 0, '''CK01''', 'CK09', '旧仓'),"
            "('w_list', '乙', '''200''', 0, '''CK02'',''CK01''', null, null),"
            "('w_gone', '丙', '''200''', 0, '''CK99'',''CK01''', null, ''),"
            "('w_blank', '丁', '''200''', 0, ' ''CK03'' ''CK01'',''CK02''', '', null),"
            "('w_quote', '戊', '''200''', 0, '''Q''1''', null, null),"
            "('w_admin', '己', '''200'',''100''', 0, null, null, null),"
            "('w_admin2', '庚', '''100''', 1, '', '', ''),"
            "('w_none', '辛', '''200''', 1, null, null, null);"_s;
        QVERIFY2(m_run.start(rows, &why), qPrintable(why));
    }

    void init() { QVERIFY(m_run.begin()); }
    void cleanup() { m_run.end(); }

    void listItems_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("two codes") << u"'CK01','CK02'"_s << u"CK01"_s << u"'CK01','CK02'"_s;
        QTest::newRow("blanks around items")
            << u"  'CK01' ,\t'CK02' "_s << u"CK01"_s << u"'CK01','CK02'"_s;
        // What follows the blank is dropped up to the next comma, so CK09 does not appear in the
        // result.
        QTest::newRow("a blank ends an item")
            << u"'CK01' 'CK09','CK02'"_s << u"CK01"_s << u"'CK01','CK02'"_s;
        // The outer quotes go by position and the inner one stays: 'Q'1' gives Q'1, which is
        // written back with the quote doubled as 'Q''1'.
        QTest::newRow("a code holding a quote")
            << u"'Q'1','CK02'"_s << u"Q'1"_s << u"'Q''1','CK02'"_s;
        QTest::newRow("empty code") << u"''"_s << QString() << u"''"_s;
        QTest::newRow("one character") << u"'"_s << QString() << u"''"_s;
        QTest::newRow("trailing comma") << u"'CK01',"_s << u"CK01"_s << u"'CK01'"_s;
        QTest::newRow("empty list") << QString() << QString() << QString();
        // The item ends at the first blank, which leaves 'x'). Without its first and last
        // character that is x', and quoting it again gives 'x'''.
        QTest::newRow("statement in a code") << u"'x') or 1=1 --'"_s << u"x'"_s << u"'x'''"_s;
    }
    void listItems()
    {
        QFETCH(QString, list);
        QFETCH(QString, first);
        QFETCH(QString, quoted);
        QCOMPARE(FirstWarehouseCode(list), first);
        QCOMPARE(QuotedWarehouseCodes(list), quoted);
    }

    // The choice as the main window runs it (its creation, step 3).
    void atStartUp_data()
    {
        QTest::addColumn<QString>("opId");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        // CK09 is in neither the operator's list nor the inserted warehouses; both code and name
        // come from the Users row as stored.
        QTest::newRow("stored default, even outside the list and cd_ck")
            << u"w_def"_s << u"CK09"_s << u"旧仓"_s;
        QTest::newRow("no default: the list's first code")
            << u"w_list"_s << u"CK02"_s << u"成品二号仓"_s;
        QTest::newRow("first code no longer in cd_ck: the bare code")
            << u"w_gone"_s << u"CK99"_s << QString();
        QTest::newRow("blanks in the list") << u"w_blank"_s << u"CK03"_s << u"退货仓"_s;
        QTest::newRow("a code holding a quote") << u"w_quote"_s << u"Q'1"_s << u"引号仓"_s;
        QTest::newRow("administrator without list: the first warehouse")
            << u"w_admin"_s << u"CK01"_s << u"成品一号仓"_s;
        QTest::newRow("administrator with empty texts")
            << u"w_admin2"_s << u"CK01"_s << u"成品一号仓"_s;
        // AllCKIF is 1 here, yet it does not lead to a choice without a default, a list or the
        // administrator's group.
        QTest::newRow("neither: nothing at the first run") << u"w_none"_s << QString() << QString();
        QTest::newRow("no such operator") << u"nobody"_s << QString() << QString();
    }
    void atStartUp()
    {
        QFETCH(QString, opId);
        QFETCH(QString, code);
        QFETCH(QString, name);
        SysInfo.OpID = opId;
        TWMSMainFrm frm;
        QCOMPARE(SysInfo.DefCKDM, code);
        QCOMPARE(SysInfo.DefCKMC, name);
        QVERIFY2(m_dialogs->calls.isEmpty(), qPrintable(m_dialogs->texts().join(u'\n')));
    }

    void afterASwitchOfUser_data()
    {
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("neither: no warehouse, not the previous operator's")
            << u"w_none"_s << QString() << QString();
        QTest::newRow("code gone: the bare code without the previous name")
            << u"w_gone"_s << u"CK99"_s << QString();
        QTest::newRow("list") << u"w_quote"_s << u"Q'1"_s << u"引号仓"_s;
        QTest::newRow("stored default") << u"w_def"_s << u"CK09"_s << u"旧仓"_s;
    }
    // FormCreate runs a second time on the same window, so SysInfo still holds CK02 from the first
    // operator. For w_gone the code becomes CK99 and the name must be emptied, not left over from
    // CK02.
    void afterASwitchOfUser()
    {
        QFETCH(QString, next);
        QFETCH(QString, code);
        QFETCH(QString, name);
        SysInfo.OpID = u"w_list"_s;
        TWMSMainFrm frm;
        QCOMPARE(SysInfo.DefCKDM, u"CK02"_s);
        SysInfo.OpID = next;
        frm.FormCreate();
        QCOMPARE(SysInfo.DefCKDM, code);
        QCOMPARE(SysInfo.DefCKMC, name);
        QVERIFY(m_dialogs->calls.isEmpty());
    }

    // The profile step fills users while the link is up, so the code CK02 can still be taken from
    // the list; only the lookup of its name fails. That gives one warning, and the earlier name is
    // cleared so that it does not stand beside the new code.
    void theListLookupFails()
    {
        SysInfo.OpID = u"w_list"_s;
        SysInfo.DefCKMC = u"早先的仓库"_s;
        TDataSet users;
        TDataSet scratch;
        RunOperatorProfileStep(users);
        link()->SetConnected(false);
        ChooseCurrentWarehouse(users, scratch);
        QCOMPARE(m_dialogs->texts(), QStringList{u"分割权限失败！"_s});
        QCOMPARE(m_dialogs->calls.first().type, DlgType::Warning);
        QCOMPARE(m_dialogs->calls.first().buttons, DlgButtons::Yes);
        QCOMPARE(SysInfo.DefCKDM, u"CK02"_s);
        QVERIFY(SysInfo.DefCKMC.isEmpty());
    }

    // Outside the list's guard the error goes to the main window's "处理当前仓库失败！".
    void theAdministratorLookupFails()
    {
        SysInfo.OpID = u"w_admin"_s;
        TDataSet users;
        TDataSet scratch;
        RunOperatorProfileStep(users);
        QVERIFY(SysInfo.IsAdmin);
        // Set after the profile step, so that the final checks show ChooseCurrentWarehouse
        // clearing both fields before its lookup throws.
        SysInfo.DefCKDM = u"CK02"_s;
        SysInfo.DefCKMC = u"成品二号仓"_s;
        link()->SetConnected(false);
        QVERIFY_THROWS_EXCEPTION(std::exception, ChooseCurrentWarehouse(users, scratch));
        QVERIFY(m_dialogs->calls.isEmpty());
        QVERIFY(SysInfo.DefCKDM.isEmpty());
        QVERIFY(SysInfo.DefCKMC.isEmpty());
    }
};

WMS_TEST_MAIN(TestCurrentWarehouse)
#include "tst_currentwarehouse.moc"
