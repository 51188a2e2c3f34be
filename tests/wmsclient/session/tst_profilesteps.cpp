/*
 * Runs the two steps that fill the global session record SysInfo: the operator's rights from the
 * server's Users table and the company's details from CacheData/CD_SYSINFO.dat. One shell and one
 * server, started in initTestCase, serve the whole class, and the server link stays open between
 * tests. A profile test sets SysInfo.OpID and runs its step over a data set; a company test first
 * puts the cache file in place or removes it. SysInfo outlives each test, so tests load it with
 * stale values and then check which of them a step replaces.
 */
#include "ServerSetUp.h"

#include "data/DataSet.h"
#include "platform/Errors.h"
#include "support/DialogRecorder.h"
#include "support/ShellFixture.h"
#include "support/TestMain.h"
#include "wmsclient/session/ProfileSteps.h"
#include "wmsclient/session/Session.h"
#include "wmsclient/serverlink/WMSDMServer.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The order matters in three places: companyFields lists the record's members in the same order,
// company() compares the two lists by position, and writeCompanyFile puts value i of a row into
// column i.
const QStringList companyColumns{
    u"company"_s,     u"CompanyPhone"_s,    u"CompanyEmail"_s,      u"companyAdress"_s,
    u"CompanyFax"_s,  u"CompanyHttp"_s,     u"CompanyZIP"_s,        u"CompanyRemark"_s,
    u"BillCount"_s,   u"SpProperty1"_s,     u"SpProperty2"_s,       u"SpProperty3"_s,
    u"SpProperty4"_s, u"SpProperty5"_s,     u"SpProperty6"_s,       u"SpProperty7"_s,
    u"SpProperty8"_s, u"CompanyRFIDPass"_s, u"CompanyRFIDEPCPass"_s};

// Fields 8 to 26 of the session record, in column order.
QStringList companyFields(const TSYSINFO &s)
{
    return {s.company,     s.CompanyPhone, s.CompanyEmail,    s.companyAdress,     s.CompanyFax,
            s.CompanyHttp, s.CompanyZIP,   s.CompanyRemark,   s.BillCount,         s.SpProperty1,
            s.SpProperty2, s.SpProperty3,  s.SpProperty4,     s.SpProperty5,       s.SpProperty6,
            s.SpProperty7, s.SpProperty8,  s.CompanyRFIDPass, s.CompanyRFIDEPCPass};
}

} // namespace

class TestProfileSteps final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void profile_data();
    void profile();
    void profileOfNextOperator();
    void profileFails();
    void company_data();
    void company();
    void companyWithoutRow();
    void companyWithoutFile();

private:
    void writeCompanyFile(const QList<Row> &rows, FieldType billCountType);
    std::unique_ptr<ShellFixture> m_shell;
};

void TestProfileSteps::initTestCase()
{
    m_shell = std::make_unique<ShellFixture>();
    QString why;
    QVERIFY2(m_shell->startServer(&why), qPrintable(why));
    // The groups text goes through sqlText and is stored with its own quotes, while ckdmSql is
    // pasted in as SQL: '' stores an empty text, NULL a null, and the default '''CK01''' stores
    // 'CK01' with its quotes. The rows for admin and op1 are not added here, so they must already
    // be in the fixture's database.
    QVERIFY(addUsers(m_shell->server, {
                                          {.opId = u"g-admin-second"_s, .groups = u"'200','100'"_s},
                                          {.opId = u"g-blanks"_s, .groups = u" '200' , '100' "_s},
                                          {.opId = u"g-unquoted"_s, .groups = u"'200',100"_s},
                                          {.opId = u"g-1000"_s, .groups = u"'1000'"_s},
                                          {.opId = u"ck-empty"_s, .ckdmSql = u"''"_s, .allCkif = 1},
                                          {.opId = u"ck-null"_s, .ckdmSql = u"NULL"_s},
                                      }));
    // All profile tests call over this one link, so a test that closes it has to open it again.
    QVERIFY(TWMSDMSERVER::ensure()->SocketServer->Connected());
}

void TestProfileSteps::cleanupTestCase()
{
    m_shell.reset();
}

void TestProfileSteps::profile_data()
{
    QTest::addColumn<QString>("opId");
    QTest::addColumn<bool>("isAdmin");
    QTest::addColumn<bool>("allCkif");
    QTest::addColumn<QString>("ckdm");
    QTest::newRow("administrator") << u"admin"_s << true << true << u"''"_s;
    QTest::newRow("operator") << u"op1"_s << false << false << u"'CK01','CK02'"_s;
    QTest::newRow("'100' second") << u"g-admin-second"_s << true << false << u"'CK01'"_s;
    QTest::newRow("blanks around items") << u"g-blanks"_s << true << false << u"'CK01'"_s;
    // The item must be '100' with its quotes. A plain search for the digits 100 would wrongly make
    // administrators of this row and the next.
    QTest::newRow("100 without quotes") << u"g-unquoted"_s << false << false << u"'CK01'"_s;
    QTest::newRow("'1000'") << u"g-1000"_s << false << false << u"'CK01'"_s;
    // An empty CKDM, a null one and a missing row all give the same text of two quote characters,
    // not an empty string.
    QTest::newRow("empty CKDM") << u"ck-empty"_s << false << true << u"''"_s;
    QTest::newRow("null CKDM") << u"ck-null"_s << false << false << u"''"_s;
    QTest::newRow("no row") << u"nobody"_s << false << false << u"''"_s;
    // Pasted unescaped between quotes in a where clause, this text would match every row. It must
    // match none, so the result is the same as for nobody.
    QTest::newRow("hostile number") << u"' or '1'='1"_s << false << false << u"''"_s;
}

void TestProfileSteps::profile()
{
    QFETCH(QString, opId);
    QFETCH(bool, isAdmin);
    QFETCH(bool, allCkif);
    QFETCH(QString, ckdm);
    // What a previous operator left behind must not survive.
    SysInfo.IsAdmin = !isAdmin;
    // Each flag starts as the opposite of the expected value, so the comparison below holds only
    // if the step has written it.
    SysInfo.AllCKIF = !allCkif;
    SysInfo.CKDM = u"'OLD'"_s;
    SysInfo.OpID = opId;
    TDataSet users;
    DialogRecorder dialogs;
    RunOperatorProfileStep(users);
    // An operator without a row is not reported: the rights are just cleared.
    QVERIFY2(dialogs.calls.isEmpty(), qPrintable(dialogs.texts().join(u'|')));
    QCOMPARE(SysInfo.IsAdmin, isAdmin);
    QCOMPARE(SysInfo.AllCKIF, allCkif);
    QCOMPARE(SysInfo.CKDM, ckdm);
}

void TestProfileSteps::profileOfNextOperator()
{
    // The main window keeps one Users data set across a switch of user.
    TDataSet users;
    SysInfo.OpID = u"admin"_s;
    RunOperatorProfileStep(users);
    QVERIFY(SysInfo.IsAdmin);
    SysInfo.OpID = u"nobody"_s;
    RunOperatorProfileStep(users);
    QVERIFY(!SysInfo.IsAdmin);
    QCOMPARE(users.RecordCount(), 0);

    // A failed lookup leaves no row behind, not the administrator's of before.
    SysInfo.OpID = u"admin"_s;
    RunOperatorProfileStep(users);
    QVERIFY(SysInfo.IsAdmin);
    // The guard restores the database when the test returns, also after a failed check, so later
    // tests find the server as it was.
    UnopenableDatabase broken(m_shell->server);
    QVERIFY(broken.ok());
    SysInfo.OpID = u"op1"_s;
    DialogRecorder dialogs;
    RunOperatorProfileStep(users);
    // The link is open here and the call itself answers an error code, which passes without a
    // dialog. With the link closed, as in profileFails, there is a warning.
    QVERIFY(dialogs.calls.isEmpty());
    QVERIFY(!SysInfo.IsAdmin);
    QCOMPARE(SysInfo.CKDM, u"''"_s);
    QCOMPARE(users.RecordCount(), 0);
}

void TestProfileSteps::profileFails()
{
    TSocketConnection *link = TWMSDMSERVER::ensure()->SocketServer;
    link->Close();
    SysInfo.OpID = u"admin"_s;
    SysInfo.IsAdmin = true;
    SysInfo.AllCKIF = true;
    TDataSet users;
    DialogRecorder dialogs;
    RunOperatorProfileStep(users);
    // Opened again before the first check, because a failing check returns at once and would leave
    // the later tests without a link.
    link->Open();
    QCOMPARE(dialogs.texts(), QStringList{u"分割权限失败！"_s});
    QCOMPARE(dialogs.calls.first().type, DlgType::Warning);
    QCOMPARE(dialogs.calls.first().buttons, DlgButtons::Yes);
    // Both flags were true before the call, so a failed call must take the rights away instead of
    // keeping them.
    QVERIFY(!SysInfo.IsAdmin);
    QVERIFY(!SysInfo.AllCKIF);
}

void TestProfileSteps::writeCompanyFile(const QList<Row> &rows, FieldType billCountType)
{
    FieldDefs fields;
    for (const QString &column : companyColumns) {
        const bool bill = column == u"BillCount"_s;
        fields.append({column, bill ? billCountType : FieldType::String, bill ? 0 : 100});
    }
    TDataSet table;
    table.SetFieldDefs(fields);
    table.Open();
    // With no rows the saved file still has its columns but no record, which is the case
    // companyWithoutRow needs.
    for (const Row &row : rows) {
        table.Append();
        for (int i = 0; i < row.size(); ++i)
            table.FieldByName(companyColumns.at(i)).SetValue(row.at(i));
        table.Post();
    }
    m_shell->makeCacheDir();
    table.SaveToFile(m_shell->filePath(u"CacheData/CD_SYSINFO.dat"_s));
}

void TestProfileSteps::company_data()
{
    QTest::addColumn<QVariant>("billCount");
    QTest::addColumn<QString>("expected");
    QTest::newRow("text") << QVariant(u"15"_s) << u"15"_s;
    QTest::newRow("integer") << QVariant(qint64(30)) << u"30"_s;
    // An empty text and a null both fall back to 7, whereas the integer 30 arrives as the text 30.
    QTest::newRow("empty") << QVariant(u""_s) << u"7"_s;
    QTest::newRow("null") << QVariant() << u"7"_s;
}

void TestProfileSteps::company()
{
    QFETCH(QVariant, billCount);
    QFETCH(QString, expected);
    Row first;
    QStringList wanted;
    for (const QString &column : companyColumns) {
        const QString value = column == u"company"_s ? u"奥沃特服饰有限公司"_s : column + u" 值"_s;
        first.append(column == u"BillCount"_s ? billCount : QVariant(value));
        wanted.append(column == u"BillCount"_s ? expected : value);
    }
    // The second row differs only in column 0, company, so the final comparison fails if the step
    // reads any row but the first.
    Row second = first;
    second[0] = u"第二行"_s;
    // A qint64 has the type id LongLong. The null case holds an invalid QVariant and so gets a
    // text column.
    const bool integer = billCount.typeId() == QMetaType::LongLong;
    writeCompanyFile({first, second}, integer ? FieldType::Integer : FieldType::String);

    TDataSet sysInfo;
    QVERIFY(RunCompanyStep(sysInfo));
    QCOMPARE(companyFields(SysInfo), wanted);
}

void TestProfileSteps::companyWithoutRow()
{
    writeCompanyFile({}, FieldType::String);
    SysInfo.company = u"前一家"_s;
    SysInfo.BillCount = u"12"_s;
    TDataSet sysInfo;
    QVERIFY(!RunCompanyStep(sysInfo));
    // Without a row the step returns false and still replaces the 12 by 7, but it leaves company
    // alone.
    QCOMPARE(SysInfo.BillCount, u"7"_s);
    QCOMPARE(SysInfo.company, u"前一家"_s);
}

void TestProfileSteps::companyWithoutFile()
{
    // Earlier tests save this file in the same shell folder. The result is ignored because the
    // file need not exist when this test runs alone.
    QFile::remove(m_shell->filePath(u"CacheData/CD_SYSINFO.dat"_s));
    SysInfo.company = u"前一家"_s;
    TDataSet sysInfo;
    // A missing file throws, unlike a table without rows, which only makes the step return false.
    QVERIFY_THROWS_EXCEPTION(Exception, RunCompanyStep(sysInfo));
    QCOMPARE(SysInfo.company, u"前一家"_s);
}

WMS_TEST_MAIN(TestProfileSteps)
#include "tst_profilesteps.moc"
