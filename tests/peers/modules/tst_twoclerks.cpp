// Two clerks, each with the real document form in a process of his own on his own link, on
// one server: the document one of them changes is read-only for the other, who reads who
// holds it. The lock goes when the first closes the form; when his shell dies, it holds until
// it expires or 解锁 removes it, and then the other may edit.
#include "PostingFixture.h"
#include "support/AppServerFixture.h"
#include "support/ProcessStop.h"
#include "support/TestMain.h"

#include <QProcess>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

const QString library = u"WmsInOut.so"_s;
const QString formClass = u"TRKNotListFrm"_s; // 入库通知单

// One clerk's shell (document-clerk): a command a line, an answer a line.
class ClerkProcess final {
public:
    ClerkProcess(int port, const QString &opId)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        endWithParent(m_process);
        m_process.start(QStringLiteral(WMS_BIN_DIR "/document-clerk"),
                        {QString::number(port), opId});
        m_process.waitForStarted(10000);
    }
    ~ClerkProcess()
    {
        m_process.closeWriteChannel(); // the end of the commands ends the shell
        if (!m_process.waitForFinished(10000))
            stopProcess(m_process);
    }

    QString ask(const QString &command)
    {
        m_process.write(command.toUtf8() + '\n');
        QDeadlineTimer deadline(30000);
        while (!m_process.canReadLine() && !deadline.hasExpired() &&
               m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(100);
        return m_process.canReadLine() ? QString::fromUtf8(m_process.readLine()).chopped(1)
                                       : u"(no answer)"_s;
    }
    QString open(const QString &billNo)
    {
        return ask(u"open %1 %2 %3"_s.arg(library, formClass, billNo));
    }
    // Dies as a shell that crashes or is ended from outside: no form is closed.
    bool kill()
    {
        m_process.kill();
        return m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
};

// The document as a clerk sees it.
QString editable() { return u"lock= save=1 remark=rw lines=rw"_s; }
QString heldBy(const QString &billNo, const QString &name)
{
    return u"lock=单据%1正由%2编辑 save=0 remark=ro lines=ro"_s.arg(billNo, name);
}

} // namespace

class tst_TwoClerks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void leavingTheDocumentFreesIt_data();
    void leavingTheDocumentFreesIt();
    void deadShellsLockHoldsUntilFreed_data();
    void deadShellsLockHoldsUntilFreed();
    void openFormKeepsItsLockFresh();
    void changedSinceShown_data();
    void changedSinceShown();
    void actedOnSinceShown_data();
    void actedOnSinceShown();

private:
    QList<QVariantList> lockRows()
    {
        return Select(*m_link, u"select OpID, OpName from SYS_BillLock where BillNo = %1"_s.arg(
                                   m_link->QuotedStr(m_billNo)))
            .rows;
    }
    QString lockTime()
    {
        return Select(*m_link, u"select LockTime from SYS_BillLock where BillNo = %1"_s.arg(
                                   m_link->QuotedStr(m_billNo)))
            .rows.value(0)
            .value(0)
            .toString();
    }
    int lockMinutes()
    {
        return Select(*m_link, u"select ParamValue from SYS_Param where ParamDM = 'BillLockMinutes'"_s)
            .rows.value(0)
            .value(0)
            .toInt();
    }
    bool setLockMinutes(int minutes)
    {
        QString error;
        return m_link->UpdateQuery(u"update SYS_Param set ParamValue = '%1' where ParamDM = "
                                   "'BillLockMinutes'"_s.arg(minutes),
                                   error) == 0;
    }
    static QList<QVariantList> heldByRow(const QString &opId, const QString &name)
    {
        return {{opId, name}};
    }

    AppServerFixture m_server;
    TestServerLink *m_link = nullptr;
    QString m_billNo;
};

void tst_TwoClerks::initTestCase()
{
    QString why;
    QVERIFY2(m_server.start({}, &why), qPrintable(why));
    m_link = new TestServerLink(m_server.port());
}

// A saved document of op1's, not approved, of today, so that the form's list shows it.
void tst_TwoClerks::init()
{
    BillHead head;
    head.kind = u"RKN"_s;
    head.ckdm = u"CK01"_s;
    BillLine line; // the goods' code alone, without name, colour and size
    line.spdm = u"JX2300000-01-M"_s;
    line.kwdm = u"A1-01-01"_s;
    line.qty = 2;
    QString why;
    m_billNo = Posting::Create(*m_link, head, {line}, Posting::Clerk(), &why);
    QVERIFY2(!m_billNo.isEmpty(), qPrintable(why));
}

void tst_TwoClerks::cleanupTestCase()
{
    delete m_link;
}

void tst_TwoClerks::leavingTheDocumentFreesIt_data()
{
    QTest::addColumn<QString>("leave"); // what the first clerk does
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("secondOpId"); // the other shell's operator
    QTest::addColumn<QString>("secondName");
    const QString admin = u"admin"_s, adminName = u"系统管理员"_s;
    QTest::newRow("closes the form") << u"close"_s << u"closed"_s << admin << adminName;
    QTest::newRow("saves") << u"save"_s << editable() << admin << adminName;
    QTest::newRow("新增") << u"new"_s << editable() << admin << adminName;
    // The same operator in a second shell, as on a second machine.
    QTest::newRow("the same operator elsewhere, saves")
        << u"save"_s << editable() << u"op1"_s << u"张晓明"_s;
    QTest::newRow("the same operator elsewhere, closes the form")
        << u"close"_s << u"closed"_s << u"op1"_s << u"张晓明"_s;
}

void tst_TwoClerks::leavingTheDocumentFreesIt()
{
    QFETCH(QString, leave);
    QFETCH(QString, answer);
    QFETCH(QString, secondOpId);
    QFETCH(QString, secondName);
    ClerkProcess first(m_server.port(), u"op1"_s);
    ClerkProcess second(m_server.port(), secondOpId);
    QCOMPARE(first.open(m_billNo), editable());
    QCOMPARE(first.ask(u"change"_s), editable());
    QCOMPARE(lockRows(), heldByRow(u"op1"_s, u"张晓明"_s));

    QCOMPARE(second.open(m_billNo), heldBy(m_billNo, u"张晓明"_s));
    // Asked again, as long as the first clerk keeps the document.
    QCOMPARE(second.ask(u"query"_s), heldBy(m_billNo, u"张晓明"_s));

    QCOMPARE(first.ask(leave), answer);
    QCOMPARE(lockRows(), QList<QVariantList>());
    QCOMPARE(second.ask(u"query"_s), editable());
    QCOMPARE(second.ask(u"change"_s), editable());
    QCOMPARE(lockRows(), heldByRow(secondOpId, secondName));
}

void tst_TwoClerks::changedSinceShown_data()
{
    QTest::addColumn<QString>("secondOpId");
    QTest::newRow("by another clerk") << u"admin"_s;
    QTest::newRow("by the same operator elsewhere") << u"op1"_s;
}

// The document changes in another shell after this one showed it: this clerk's first change
// says so and shows it as it is now; and once he holds it, a save of the other's after 解锁
// freed it is no reason to lose that save: his own is refused, and he sees what was saved.
void tst_TwoClerks::changedSinceShown()
{
    QFETCH(QString, secondOpId);
    ClerkProcess first(m_server.port(), u"op1"_s);
    ClerkProcess second(m_server.port(), secondOpId);
    QCOMPARE(first.open(m_billNo), editable());
    QCOMPARE(second.open(m_billNo), editable());
    QCOMPARE(second.ask(u"change"_s), editable());
    QCOMPARE(second.ask(u"save"_s), editable());
    // (The change undone, the document is read again once the message is up.)
    QCOMPARE(first.ask(u"change"_s).section(u" message="_s, 1),
             u"单据%1在您打开后已被修改，现显示修改后的单据。"_s.arg(m_billNo));
    QCOMPARE(first.ask(u"ok"_s), editable());
    QCOMPARE(first.ask(u"remark"_s), u"x"_s);

    // He holds it now; 解锁 frees it, the other shell saves it again.
    QCOMPARE(first.ask(u"change"_s), editable());
    QCOMPARE(lockRows(), heldByRow(u"op1"_s, u"张晓明"_s));
    QCOMPARE(second.ask(u"unlock "_s + m_billNo), u"unlocked"_s);
    QCOMPARE(second.ask(u"query"_s), editable());
    QCOMPARE(second.ask(u"change"_s), editable());
    QCOMPARE(second.ask(u"save"_s), editable());
    QCOMPARE(first.ask(u"save"_s),
             editable() + u" message=单据%1在您打开后已被修改，您的修改未能保存，现显示修改后的单据。"_s
                              .arg(m_billNo));
    QCOMPARE(first.ask(u"ok"_s), editable());
    QCOMPARE(first.ask(u"remark"_s), u"xx"_s);
    QCOMPARE(Select(*m_link, u"select Remark from WMS_BillHead where BillNo = %1"_s.arg(
                                 m_link->QuotedStr(m_billNo)))
                 .rows,
             (QList<QVariantList>{{u"xx"_s}}));
    QCOMPARE(lockRows(), QList<QVariantList>());
}

void tst_TwoClerks::actedOnSinceShown_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QList<QVariantList>>("after"); // the head once he acts on it as it is now
    QTest::newRow("审核") << u"approve"_s << u"未能审核"_s
                          << QList<QVariantList>{{u"已审核"_s, u"x"_s}};
    QTest::newRow("作废") << u"void"_s << u"未能作废"_s << QList<QVariantList>{{u"已作废"_s, u"x"_s}};
    QTest::newRow("删除") << u"delete"_s << u"未能删除"_s << QList<QVariantList>();
}

// The document is saved in another shell after this one showed it: 审核, 作废 or 删除 here would
// act on what this clerk never saw, so it is refused and he sees it as it is now; then it goes.
void tst_TwoClerks::actedOnSinceShown()
{
    QFETCH(QString, action);
    QFETCH(QString, refused);
    QFETCH(QList<QVariantList>, after);
    ClerkProcess first(m_server.port(), u"op1"_s);
    ClerkProcess second(m_server.port(), u"admin"_s);
    QCOMPARE(first.open(m_billNo), editable());
    QCOMPARE(second.open(m_billNo), editable());
    QCOMPARE(second.ask(u"change"_s), editable());
    QCOMPARE(second.ask(u"save"_s), editable());
    const QString head = u"select State, Remark from WMS_BillHead where BillNo = %1"_s.arg(
        m_link->QuotedStr(m_billNo));
    QCOMPARE(first.ask(u"remark"_s), QString());
    QCOMPARE(first.ask(action),
             editable() + u" message=单据%1在您打开后已被修改，%2，现显示修改后的单据。"_s.arg(
                              m_billNo, refused));
    QCOMPARE(Select(*m_link, head).rows, (QList<QVariantList>{{u"新建"_s, u"x"_s}}));
    QCOMPARE(first.ask(u"ok"_s), editable());
    QCOMPARE(first.ask(u"remark"_s), u"x"_s);
    QVERIFY(!first.ask(action).contains(u"message="_s));
    QCOMPARE(Select(*m_link, head).rows, after);
}

void tst_TwoClerks::deadShellsLockHoldsUntilFreed_data()
{
    QTest::addColumn<bool>("expires"); // else 解锁 removes it
    QTest::newRow("expired") << true;
    QTest::newRow("解锁") << false;
}

void tst_TwoClerks::deadShellsLockHoldsUntilFreed()
{
    QFETCH(bool, expires);
    ClerkProcess second(m_server.port(), u"admin"_s);
    {
        ClerkProcess first(m_server.port(), u"op1"_s);
        QCOMPARE(first.open(m_billNo), editable());
        QCOMPARE(first.ask(u"change"_s), editable());
        QVERIFY(first.kill());
    }
    QCOMPARE(lockRows(), heldByRow(u"op1"_s, u"张晓明"_s));
    QCOMPARE(second.open(m_billNo), heldBy(m_billNo, u"张晓明"_s));

    if (expires) {
        // The lock as it stands once the stated minutes have gone by without the shell
        // that took it keeping it fresh.
        const int minutes = lockMinutes();
        QVERIFY(minutes > 0);
        const QString old = BillStatements::ServerTime(
            QDateTime::currentDateTimeUtc().addSecs(-60LL * minutes - 5));
        QString error;
        QCOMPARE(m_link->UpdateQuery(u"update SYS_BillLock set LockTime = %1 where BillNo = %2"_s.arg(
                                         m_link->QuotedStr(old), m_link->QuotedStr(m_billNo)),
                                     error),
                 0);
    } else {
        QCOMPARE(second.ask(u"unlock "_s + m_billNo), u"unlocked"_s);
        QCOMPARE(lockRows(), QList<QVariantList>());
    }
    QCOMPARE(second.ask(u"query"_s), editable());
    QCOMPARE(second.ask(u"change"_s), editable());
    QCOMPARE(lockRows(), heldByRow(u"admin"_s, u"系统管理员"_s));
}

// A clerk who keeps the form open keeps the lock past the stated minutes: his shell renews it
// well within them, also when they are few.
void tst_TwoClerks::openFormKeepsItsLockFresh()
{
    const int minutes = lockMinutes();
    QVERIFY(setLockMinutes(1));
    const auto restore = qScopeGuard([&] { setLockMinutes(minutes); });
    ClerkProcess first(m_server.port(), u"op1"_s);
    QCOMPARE(first.open(m_billNo), editable());
    QCOMPARE(first.ask(u"change"_s), editable());
    const QString taken = lockTime();
    QVERIFY(!taken.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(lockTime() > taken, 50000);
    ClerkProcess second(m_server.port(), u"admin"_s);
    QCOMPARE(second.open(m_billNo), heldBy(m_billNo, u"张晓明"_s));
}

WMS_TEST_MAIN(tst_TwoClerks)
#include "tst_twoclerks.moc"
