// Approving a document changes stock by the rules of its kind, in the same transaction as its
// state, at most once, never below zero; a refusal names its reason and writes nothing. Run on
// SQLite and (tst_posting_postgres) on PostgreSQL, through two servers on one database.
#include "PostingFixture.h"
#include "peers/modules/WmsStock/StockCheck.h"
#include "peers/modules/kit/BillRefusal.h"
#include "support/AppServerFixture.h"
#include "support/PostgresCluster.h"
#include "support/TestMain.h"

#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <ctime>
#include <latch>
#include <optional>
#include <thread>
#include <tuple>

using namespace Qt::StringLiterals;

// Registers the types that the data functions pass to the cases as columns.
Q_DECLARE_METATYPE(QList<StockRow>)
Q_DECLARE_METATYPE(QList<BillLine>)
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// Two different goods, so that a case can tell a changed line from the original one and show that
// goods at one location are counted apart.
const QString tee = u"JX2300000-01-M"_s;   // goods of the demo data
const QString shirt = u"JX2400001-03-L"_s;

// Builds a document line. Only moves give toKw, the location the goods go to; for other kinds it
// stays empty.
BillLine line(const QString &sp, const QString &kw, int qty, const QString &toKw = {})
{
    BillLine l;
    l.spdm = sp;
    l.kwdm = kw;
    l.toKwdm = toKw;
    l.qty = qty;
    return l;
}

// One expected or prepared stock row: warehouse, location, goods, quantity.
StockRow at(const QString &ck, const QString &kw, const QString &sp, qlonglong qty)
{
    return {ck, kw, sp, qty};
}

} // namespace

// The cases share one database, reached through m_link on the first server; the second server
// serves the cases with two approvers, the load and the killed server. Documents pile up from case
// to case, so checks compare with what was there before or look at their own document. Warehouse
// CK03 is left to the load case: no other case may set its stock by hand.
class tst_Posting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void rules_data();
    void rules();
    void twoApproversOnePosts();
    void loadKeepsStockEqualToDocuments();
    void lockHeldByAnotherClerk();
    void lockKeptByTheServersClock_data();
    void lockKeptByTheServersClock();
    void approvedByTheServersClock_data();
    void approvedByTheServersClock();
    void sameOperatorInAnotherSession();
    void savedSinceShown_data();
    void savedSinceShown();
    void changedByAnotherClerk_data();
    void changedByAnotherClerk();
    void serverKilledDuringApproval();

private:
    BillHead newNotice(const BillActor &actor) { return newBill(u"RKN"_s, actor); }
    // A saved document of one line in CK01, its head as a clerk reads it (no number when it
    // failed).
    BillHead newBill(const QString &kind, const BillActor &actor);
    // A clerk's batch on the document as he read it (head): "approve", "void", "delete", or
    // else a save of other lines.
    QString write(const QString &what, const BillKind &kind, const BillHead &head,
                  const BillActor &actor);
    // The version a save, approval, voiding or deletion must present. A document that is not there
    // gives an empty string, since value(0) of an empty list is a default value.
    QString version(const QString &billNo)
    {
        return Select(*m_link, BillStatements::Version(*m_link, billNo)).rows.value(0).value(0).toString();
    }
    // The lock as it stands that many minutes later by the database's clock.
    bool ageLock(const QString &billNo, int minutes);

    AppServerFixture m_server;
    AppServerFixture m_second; // another server on the same database
    TestServerLink *m_link = nullptr;
};

// The second server gets the first one's database before it starts, so both work on the same
// documents and stock. The final comparison sets the baseline: later checks of stock against
// documents mean nothing if the two already differ here.
void tst_Posting::initTestCase()
{
    QString why;
    QVERIFY2(m_server.start({}, &why), qPrintable(why));
    m_second.setDatabase(m_server.database());
    QVERIFY2(m_second.start({}, &why), qPrintable(why));
    m_link = new TestServerLink(m_server.port());
    QCOMPARE(Posting::Stock(*m_link), Posting::Expected(*m_link)); // the demo data's own
}

// Each row prepares stock, optionally approves a source document and an earlier one made from it,
// then approves the document under test. An empty refusal means the approval must succeed.
// %SOURCE% and %BILL% stand for numbers known only when the case runs.
void tst_Posting::rules_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("ck");
    QTest::addColumn<QString>("toCk");
    QTest::addColumn<QList<BillLine>>("sourceLines");  // an approved source document first
    QTest::addColumn<QList<BillLine>>("earlierLines"); // an approved one of this kind from it
    QTest::addColumn<QList<StockRow>>("before");
    QTest::addColumn<QList<BillLine>>("lines");
    QTest::addColumn<QList<StockRow>>("after"); // with a count: after its variance is approved
    QTest::addColumn<QString>("refusal");

    // Locations a and b belong to warehouse CK01, far belongs to CK02; the rows about a location
    // of another warehouse rest on this.
    const QString c1 = u"CK01"_s, c2 = u"CK02"_s;
    const QString a = u"A1-01-01"_s, b = u"A1-01-02"_s, far = u"B1-01-01"_s;
    const QList<BillLine> none;
    const QList<StockRow> ten{at(c1, a, tee, 10)};
    // Returns the row by reference so that the cells can be streamed into it.
    auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };

    // 10 + 5 = 15 at the first location, while the shirt, with no row before, gets a new one with
    // 2.
    row("put-away adds per location")
        << u"RKSJ"_s << c1 << QString() << none << none << ten
        << QList{line(tee, a, 5), line(shirt, b, 2)}
        << QList{at(c1, a, tee, 15), at(c1, b, shirt, 2)} << QString();
    row("a notice changes no stock") << u"RKN"_s << c1 << QString() << none << none << ten
                                     << QList{line(tee, a, 5)} << ten << QString();
    // Two lines for the same goods and location must both count: 10 - 3 - 4 = 3. Applying just one
    // of them would leave 7 or 6.
    row("shipment subtracts, twice the same goods")
        << u"CKD"_s << c1 << QString() << none << none << ten
        << QList{line(tee, a, 3), line(tee, a, 4)} << QList{at(c1, a, tee, 3)} << QString();
    // Stock that reaches zero has no row at all, so the expected list is empty instead of holding
    // a quantity of 0.
    row("shipping all leaves no row") << u"CKD"_s << c1 << QString() << none << none << ten
                                      << QList{line(tee, a, 10)} << QList<StockRow>() << QString();
    // One piece over: the refusal names what is there, 10, and what the document needs, 11.
    row("shipping more than in stock")
        << u"CKD"_s << c1 << QString() << none << none << ten << QList{line(tee, a, 11)} << ten
        << u"库位A1-01-01的商品JX2300000-01-M库存不足：现有10，本单需要11。"_s;
    // Stock is judged per location. The 10 pieces at the first location do not help a shipment
    // from the second, which has 0.
    row("shipping what is at another location")
        << u"CKD"_s << c1 << QString() << none << none << ten << QList{line(tee, b, 1)} << ten
        << u"库位A1-01-02的商品JX2300000-01-M库存不足：现有0，本单需要1。"_s;
    row("return puts back") << u"THD"_s << c1 << QString() << none << none << ten
                            << QList{line(tee, a, 2)} << QList{at(c1, a, tee, 12)} << QString();
    // A move takes from the line's location and adds to its target in one approval: 10 - 4 = 6
    // there and 4 here, the total unchanged.
    row("location move") << u"YW"_s << c1 << QString() << none << none << ten
                         << QList{line(tee, a, 4, b)}
                         << QList{at(c1, a, tee, 6), at(c1, b, tee, 4)} << QString();
    // The whole quantity moves, so the old location loses its row.
    row("defective goods moved") << u"THCC"_s << c1 << QString() << none << none << ten
                                 << QList{line(tee, a, 10, b)} << QList{at(c1, b, tee, 10)}
                                 << QString();
    // Here the target location lies in the head's second warehouse, so the 4 pieces appear under
    // CK02.
    row("warehouse move") << u"YC"_s << c1 << c2 << none << none << ten
                          << QList{line(tee, a, 4, far)}
                          << QList{at(c1, a, tee, 6), at(c2, far, tee, 4)} << QString();
    row("move beyond stock") << u"YW"_s << c1 << QString() << none << none << ten
                             << QList{line(tee, a, 12, b)} << ten
                             << u"库位A1-01-01的商品JX2300000-01-M库存不足：现有10，本单需要12。"_s;
    row("move to a location of another warehouse")
        << u"YC"_s << c1 << c2 << none << none << ten << QList{line(tee, a, 1, b)} << ten
        << u"第1行：目标库位A1-01-02不属于仓库CK02。"_s;
    // An adjustment's quantities are signed differences, not new totals: 10 - 3 = 7, and nothing +
    // 5 = 5.
    row("adjustment up and down") << u"TZ"_s << c1 << QString() << none << none << ten
                                  << QList{line(tee, a, -3), line(shirt, b, 5)}
                                  << QList{at(c1, a, tee, 7), at(c1, b, shirt, 5)} << QString();
    // The need is reported as a positive number: a line of -11 needs 11 where 10 are present.
    row("adjustment below zero") << u"TZ"_s << c1 << QString() << none << none << ten
                                 << QList{line(tee, a, -11)} << ten
                                 << u"库位A1-01-01的商品JX2300000-01-M库存不足：现有10，本单需要11。"_s;
    // A count gives totals, not differences. The tee goes from 10 to 8, the shirt stays at 5, and
    // the tee at the second location goes from nothing to 2, all by way of the variance document.
    row("count: its variance sets the counted stock")
        << u"PD"_s << c1 << QString() << none << none
        << QList{at(c1, a, tee, 10), at(c1, a, shirt, 5)}
        << QList{line(tee, a, 8), line(shirt, a, 5), line(tee, b, 2)}
        << QList{at(c1, a, shirt, 5), at(c1, a, tee, 8), at(c1, b, tee, 2)} << QString();
    // Zero is a valid counted quantity, unlike in a receipt: the place was found empty, so the
    // variance takes off all 10 and the row goes.
    row("spot check of an empty place") << u"CP"_s << c1 << QString() << none << none << ten
                                        << QList{line(tee, a, 0)} << QList<StockRow>() << QString();
    // The limit is the source's quantity over all documents made from it: 6 received earlier and 4
    // now make exactly the 10 of the notice. The location may differ from the notice's.
    row("receipt within its notice")
        << u"RKSJ"_s << c1 << QString() << QList{line(tee, a, 10)} << QList{line(tee, a, 6)}
        << QList<StockRow>() << QList{line(tee, b, 4)}
        << QList{at(c1, a, tee, 6), at(c1, b, tee, 4)} << QString();
    // 6 earlier and 5 now make 11 against 10. Only this document is refused: the 6 of the earlier
    // receipt stay in stock.
    row("receipt beyond its notice")
        << u"RKSJ"_s << c1 << QString() << QList{line(tee, a, 10)} << QList{line(tee, a, 6)}
        << QList<StockRow>() << QList{line(tee, b, 5)} << QList{at(c1, a, tee, 6)}
        << u"商品JX2300000-01-M的数量超过源单%SOURCE%：源单10，连同本单共11。"_s;
    // The stock of 10 would cover the 4 pieces, but the notice allows only 3: the source's limit
    // holds apart from the stock.
    row("shipment beyond its notice")
        << u"CKD"_s << c1 << QString() << QList{line(tee, a, 3)} << none << ten
        << QList{line(tee, a, 4)} << ten
        << u"商品JX2300000-01-M的数量超过源单%SOURCE%：源单3，连同本单共4。"_s;
    row("zero quantity") << u"RKSJ"_s << c1 << QString() << none << none << ten
                         << QList{line(tee, a, 0)} << ten << u"第1行：数量必须大于零。"_s;
    // The bound for a count is one lower than for a receipt: zero passes, -1 does not.
    row("negative count") << u"PD"_s << c1 << QString() << none << none << ten
                          << QList{line(tee, a, -1)} << ten << u"第1行：数量不能小于零。"_s;
    // A code with a quote and SQL in it has to travel as plain text: the document is stored, and
    // the refusal repeats the code unchanged.
    row("unknown goods") << u"THD"_s << c1 << QString() << none << none << ten
                         << QList{line(u"X'; drop table T; --"_s, a, 1)} << ten
                         << u"第1行：商品编码X'; drop table T; --不存在。"_s;
    row("location of another warehouse") << u"RKSJ"_s << c1 << QString() << none << none << ten
                                         << QList{line(tee, far, 1)} << ten
                                         << u"第1行：库位B1-01-01不属于仓库CK01。"_s;
    // A document without lines can be created; only its approval is refused.
    row("no lines") << u"RKSJ"_s << c1 << QString() << none << none << ten << none << ten
                    << u"单据%BILL%没有明细，不能审核。"_s;
}

// Runs one row: prepare the stock, create and approve what comes before, approve the document,
// then compare its state and the whole stock.
void tst_Posting::rules()
{
    QFETCH(QString, kind);
    QFETCH(QString, ck);
    QFETCH(QString, toCk);
    QFETCH(QList<BillLine>, sourceLines);
    QFETCH(QList<BillLine>, earlierLines);
    QFETCH(QList<StockRow>, before);
    QFETCH(QList<BillLine>, lines);
    QFETCH(QList<StockRow>, after);
    QFETCH(QString, refusal);

    // Each case on goods of its own warehouse CK01 alone, the rest of the stock kept aside.
    QVERIFY(Posting::SetStock(*m_link, before));
    const BillActor clerk = Posting::Clerk();
    const BillKind bill = BillKinds::Find(kind);
    QString why, refused;
    BillHead head;
    head.kind = kind;
    head.ckdm = ck;
    head.toCkdm = toCk;
    // The source takes the first kind this document may be made from. Its number goes into
    // head.source, so both the earlier document and the one under test refer to it; the head's
    // kind must then be set back, or they would be created as sources.
    if (!sourceLines.isEmpty()) {
        head.kind = bill.sources.first();
        head.source = Posting::Create(*m_link, head, sourceLines, clerk, &why);
        QVERIFY2(!head.source.isEmpty(), qPrintable(why));
        QCOMPARE(Posting::Approve(*m_link, head.kind, head.source, clerk, &refused), 0);
        head.kind = kind;
    }
    if (!earlierLines.isEmpty()) {
        const QString earlier = Posting::Create(*m_link, head, earlierLines, clerk, &why);
        QCOMPARE(Posting::Approve(*m_link, kind, earlier, clerk, &refused), 0);
    }
    // Read after the source and earlier documents are approved, so that a later difference comes
    // from the document under test alone.
    const QList<StockRow> stockBefore = Posting::Stock(*m_link);
    const QString billNo = Posting::Create(*m_link, head, lines, clerk, &why);
    QVERIFY2(!billNo.isEmpty(), qPrintable(why));
    // A number is the kind, the day in eight digits and three more characters. For RKSJ that makes
    // 4 + 11 = 15.
    QVERIFY(billNo.startsWith(kind + QDate::currentDate().toString(u"yyyyMMdd"_s)));
    QCOMPARE(billNo.size(), kind.size() + 11);

    const int code = Posting::Approve(*m_link, kind, billNo, clerk, &refused);
    const QString state =
        Select(*m_link, u"select State from WMS_BillHead where BillNo = '%1'"_s.arg(billNo))
            .rows.value(0)
            .value(0)
            .toString();
    // A refusal must leave no trace: a non-zero code, the exact reason, the document still new,
    // and the stock of every warehouse as it was.
    if (!refusal.isEmpty()) {
        QVERIFY(code != 0);
        // The replacement works in place, so it is done on a copy of the fetched text.
        QCOMPARE(refused, QString(refusal)
                              .replace(u"%SOURCE%"_s, head.source)
                              .replace(u"%BILL%"_s, billNo));
        QCOMPARE(state, u"新建"_s);
        QCOMPARE(Posting::Stock(*m_link), stockBefore);
        return;
    }
    QCOMPARE(code, 0);
    QCOMPARE(state, u"已审核"_s);
    // Approving a count does not touch the stock. It leaves a variance document of kind YK that
    // names the count as its source, and only approving that one brings the stock to the counted
    // quantities.
    if (bill.count) {
        QCOMPARE(Posting::Stock(*m_link), stockBefore); // counting changes nothing yet
        const WmsRows variance = Select(
            *m_link, u"select BillNo from WMS_BillHead where SourceBillNo = '%1'"_s.arg(billNo));
        // One variance document is expected where the count differs from the books, and none where
        // it agrees.
        if (after != stockBefore) {
            QCOMPARE(variance.rows.size(), 1);
            QCOMPARE(Posting::Approve(*m_link, u"YK"_s, variance.rows[0][0].toString(), clerk,
                                      &refused),
                     0);
        } else {
            QCOMPARE(variance.rows.size(), 0);
        }
    }
    // The row lists the complete stock of CK01 and CK02. The rows of other warehouses are added as
    // they were before, so a posting that strayed into one of them fails the comparison.
    QList<StockRow> expected = after;
    for (const StockRow &r : stockBefore)
        if (r.ck != u"CK01"_s && r.ck != u"CK02"_s)
            expected.append(r);
    // Lists compare in order, so the expected rows are put in order of warehouse, location and
    // goods, as Stock returns them.
    std::sort(expected.begin(), expected.end(), [](const StockRow &x, const StockRow &y) {
        return std::tie(x.ck, x.kw, x.sp) < std::tie(y.ck, y.kw, y.sp);
    });
    QCOMPARE(Posting::Stock(*m_link), expected);
    // A second approval must fail and name who approved the document, and the check above has
    // already fixed what the stock should be.
    QCOMPARE(Posting::Approve(*m_link, kind, billNo, clerk, &refused) != 0, true);
    QCOMPARE(refused, u"单据%1已由张晓明审核，不能再修改。"_s.arg(billNo));
}

// Two clerks press 审核 on one document at the same moment, each through its own server.
void tst_Posting::twoApproversOnePosts()
{
    // Enough for ten rounds of 7 pieces, so that a refusal can only come from the document being
    // approved already, not from short stock.
    QVERIFY(Posting::SetStock(*m_link, {at(u"CK01"_s, u"A1-01-01"_s, tee, 1000)}));
    const BillActor clerk = Posting::Clerk();
    QString why;
    for (int round = 0; round < 10; ++round) {
        BillHead head;
        head.kind = u"CKD"_s;
        head.ckdm = u"CK01"_s;
        const QString billNo =
            Posting::Create(*m_link, head, {line(tee, u"A1-01-01"_s, 7)}, clerk, &why);
        QVERIFY2(!billNo.isEmpty(), qPrintable(why));
        // Holds each thread until both have arrived, so that the two approvals start as close
        // together as possible.
        std::latch start(2);
        std::atomic<int> posted = 0, refused = 0;
        // Each thread builds its own link, to its own server. The trivial select makes the
        // connection first; otherwise the time to connect could separate the two approvals and
        // they would not meet.
        auto approve = [&](int port) {
            TestServerLink link(port, nullptr);
            QString error;
            WmsRows rows;
            link.SelectRows(u"select 1 as one"_s, rows, error); // connected before
            // The conditional picks one of the two counters and the increment applies to that one.
            // They are atomic because both threads write them.
            start.arrive_and_wait();
            (Posting::Approve(link, u"CKD"_s, billNo, clerk, nullptr) == 0 ? posted : refused)++;
        };
        std::thread one(approve, m_server.port()), two(approve, m_second.port());
        one.join();
        two.join();
        // Exactly one approval wins, whichever it is; two refusals would be as wrong as two
        // postings.
        QCOMPARE(posted.load(), 1);
        QCOMPARE(refused.load(), 1);
        // Each round takes 7 once: 993 after the first, 930 after the tenth. A double posting in
        // the first round would show 986.
        QCOMPARE(Posting::Stock(*m_link).value(0).qty, 1000 - 7 * (round + 1));
    }
}

// Clerks at once through both servers: each document gets its own number, and afterwards the
// stock is what the approved documents give (in the warehouse no case set by hand).
void tst_Posting::loadKeepsStockEqualToDocuments()
{
    // Eight clerks with four documents each make 32 documents, two receipts and two shipments per
    // clerk.
    constexpr int clerks = 8, documents = 4;
    std::latch start(clerks);
    std::atomic<int> failures = 0;
    QStringList numbers;
    QMutex numbersLock;
    auto work = [&](int n) {
        // Odd clerks work through the second server as admin, even ones through the first as op1,
        // so numbers and stock are contended both within a server and between the two.
        TestServerLink link(n % 2 ? m_second.port() : m_server.port(), nullptr);
        const BillActor clerk = Posting::Clerk(n % 2 ? u"admin"_s : u"op1"_s);
        start.arrive_and_wait();
        for (int d = 0; d < documents; ++d) {
            BillHead head;
            // Each clerk receives goods first and then ships the same quantities, at one location
            // shared by all, so every approval works on the same stock rows.
            head.kind = d % 2 ? u"CKD"_s : u"RKSJ"_s;
            head.ckdm = u"CK03"_s;
            QString why;
            const QString billNo = Posting::Create(
                link, head, {line(tee, u"C1-01-01"_s, 30), line(shirt, u"C1-01-01"_s, 2)}, clerk,
                &why);
            // A document that was not created counts as a failure and is skipped, since there is
            // no number to approve.
            if (billNo.isEmpty()) {
                ++failures;
                continue;
            }
            // The list is shared by all threads and needs the lock. It is released before the
            // approval, which would otherwise run one clerk at a time and take the load out of the
            // test.
            QMutexLocker locked(&numbersLock);
            numbers.append(billNo);
            locked.unlock();
            // A shipment may find the stock short: a refusal the rules give, nothing else.
            QString refusal;
            if (Posting::Approve(link, head.kind, billNo, clerk, &refusal) != 0 &&
                !refusal.contains(u"库存不足"_s))
                ++failures;
        }
    };
    // All threads are joined before the first check: a failed check returns from the function, and
    // destroying a thread that is still joinable ends the program.
    std::vector<std::thread> threads;
    for (int n = 0; n < clerks; ++n)
        threads.emplace_back(work, n);
    for (std::thread &t : threads)
        t.join();
    QCOMPARE(failures.load(), 0);
    // All 32 numbers must be there, and turning them into a set must not shrink them: that would
    // mean two documents shared a number.
    QCOMPARE(numbers.size(), clerks * documents);
    QCOMPARE(QSet<QString>(numbers.begin(), numbers.end()).size(), numbers.size());
    // Without this, an empty stock would equal an empty expectation and the comparison below would
    // prove nothing.
    QVERIFY(!Posting::Stock(*m_link, u"CK03"_s).isEmpty());
    QCOMPARE(Posting::Stock(*m_link, u"CK03"_s), Posting::Expected(*m_link, u"CK03"_s));
}

// A clerk's lock keeps another clerk from writing the document until it is released or old.
void tst_Posting::lockHeldByAnotherClerk()
{
    const BillActor zhang = Posting::Clerk(u"op1"_s);
    const BillActor other = Posting::Clerk(u"admin"_s);
    QString why, error;
    BillHead head;
    head.kind = u"RKN"_s;
    head.ckdm = u"CK01"_s;
    head.date = QDate::currentDate();
    head.billNo = Posting::Create(*m_link, head, {line(tee, u"A1-01-01"_s, 1)}, zhang, &why);
    QVERIFY2(!head.billNo.isEmpty(), qPrintable(why));
    // The version is read after the creation, as a form would hold it. Each write below presents
    // it, so the refusals are due to the lock and not to an outdated document.
    head.version = version(head.billNo);
    const QString kindName = u"入库通知单"_s;
    // Taking a lock answers 0 when the clerk gets it and something else when another holds it; the
    // same statement is used for both.
    QCOMPARE(m_link->UpdateQuery(BillStatements::TakeLock(*m_link, head.billNo, kindName, zhang),
                                 error),
             0);
    QVERIFY(m_link->UpdateQuery(BillStatements::TakeLock(*m_link, head.billNo, kindName, other),
                                error) != 0);
    const QString held = u"单据%1正由张晓明编辑"_s.arg(head.billNo);
    // LockHolder is asked on behalf of a clerk and returns whoever stands in his way. For the
    // holder himself it returns no row.
    const WmsRows holder = Select(*m_link, BillStatements::LockHolder(*m_link, head.billNo, other));
    QCOMPARE(BillRefusal::LockedBy(head.billNo, holder.rows.value(0).value(0).toString()), held);
    const BillKind rkn = BillKinds::Find(u"RKN"_s);
    using Action = BillRefusal::Action;
    // One key serves all four batches, since none of them may get through.
    const QString key = BillStatements::NewKey();
    const std::pair<QString, Action> writes[] = {
        {BillStatements::SaveBill(*m_link, head, {line(shirt, u"A1-01-01"_s, 9)}, other, key),
         Action::Save},
        {BillStatements::ApproveBill(*m_link, rkn, head.billNo, head.version, other, key),
         Action::Approve},
        {BillStatements::VoidBill(*m_link, rkn, head.billNo, head.version, other, key),
         Action::Void},
        {BillStatements::DeleteBill(*m_link, head.billNo, head.version, other, key),
         Action::Delete}};
    // Every kind of write is refused while the lock is held, and each refusal is explained by the
    // holder's name, whatever the action was.
    for (const auto &[batch, action] : writes) {
        QVERIFY(m_link->UpdateQuery(batch, error) != 0);
        QCOMPARE(BillRefusal::Explain(*m_link, rkn, head.billNo, other, action), held);
    }
    const QString lines = u"select SPDM, Qty from WMS_BillDetail where BillNo = '%1'"_s.arg(
        head.billNo);
    // The save tried above carried 9 shirts; the single tee shows that nothing of it was written.
    QCOMPARE(Select(*m_link, lines).rows, (QList<QVariantList>{{tee, 1}}));
    // Half an hour later the lock no longer holds.
    QVERIFY(ageLock(head.billNo, 31));
    // An expired lock is taken over without being released first. From then on the first clerk is
    // the one kept out, which the next check shows from his side.
    QCOMPARE(m_link->UpdateQuery(BillStatements::TakeLock(*m_link, head.billNo, kindName, other),
                                 error),
             0);
    QVERIFY(Select(*m_link, BillStatements::LockHolder(*m_link, head.billNo, zhang)).rows.size() ==
            1);
    QCOMPARE(m_link->UpdateQuery(BillStatements::ReleaseLock(*m_link, head.billNo, other), error),
             0);
    // Released: the first clerk saves.
    QCOMPARE(m_link->UpdateQuery(
                 BillStatements::SaveBill(*m_link, head, {line(shirt, u"A1-01-01"_s, 9)}, zhang,
                                          BillStatements::NewKey()),
                 error),
             0);
    QCOMPARE(Select(*m_link, lines).rows, (QList<QVariantList>{{shirt, 9}}));
}

// Creates and saves the document, then reads its version back, so that the head can be used for a
// write at once. On failure the reason is logged and billNo stays empty, which callers must check.
BillHead tst_Posting::newBill(const QString &kind, const BillActor &actor)
{
    BillHead head;
    head.kind = kind;
    head.ckdm = u"CK01"_s;
    head.date = QDate::currentDate();
    QString why;
    head.billNo = Posting::Create(*m_link, head, {line(tee, u"A1-01-01"_s, 1)}, actor, &why);
    if (head.billNo.isEmpty())
        qWarning() << why;
    head.version = version(head.billNo);
    return head;
}

// Only builds the batch; the caller runs it and decides whether success or refusal is expected.
// The version in the head is what the write claims to have read, so an old head gives an outdated
// write. The save replaces the line with 9 shirts at another location, which is easy to tell from
// the original tee.
QString tst_Posting::write(const QString &what, const BillKind &kind, const BillHead &head,
                           const BillActor &actor)
{
    const QString key = BillStatements::NewKey();
    if (what == u"approve"_s)
        return BillStatements::ApproveBill(*m_link, kind, head.billNo, head.version, actor, key);
    if (what == u"void"_s)
        return BillStatements::VoidBill(*m_link, kind, head.billNo, head.version, actor, key);
    if (what == u"delete"_s)
        return BillStatements::DeleteBill(*m_link, head.billNo, head.version, actor, key);
    return BillStatements::SaveBill(*m_link, head, {line(shirt, u"A1-01-02"_s, 9)}, actor, key);
}

// Moves the stored time back instead of waiting: 31 minutes turns 10:40 into 10:09. Calculating in
// the database keeps the test machine's clock out of it. True when the update succeeded.
bool tst_Posting::ageLock(const QString &billNo, int minutes)
{
    QString error;
    return m_link->UpdateQuery(u"update SYS_BillLock set LockTime = dateadd(minute, %1, LockTime) "
                               "where BillNo = %2"_s.arg(-minutes).arg(m_link->QuotedStr(billNo)),
                               error) == 0;
}

// Each offset beyond the half hour would decide the outcome if a clerk's own time were used. With
// the other clerk 45 minutes ahead, a fresh lock would look 45 minutes old to him and be free to
// take.
void tst_Posting::lockKeptByTheServersClock_data()
{
    // Minutes each clerk's clock is off by: when the holder takes the lock, when he renews it
    // (none: he does not), and the other clerk's, who tries to take it.
    QTest::addColumn<int>("taking");
    QTest::addColumn<std::optional<int>>("renewing");
    QTest::addColumn<int>("other");
    QTest::newRow("the other clerk's clock ahead") << 0 << std::optional<int>() << 45;
    QTest::newRow("the holder's clock behind") << -45 << std::optional<int>() << 0;
    QTest::newRow("renewed by a clock behind") << 0 << std::optional<int>(-45) << 0;
    QTest::newRow("every clock off") << -120 << std::optional<int>(-90) << 600;
}

// A lock is taken, renewed and judged old by the database's clock: a clerk whose clock runs
// ahead (or whose holder's runs behind) by more than the lock's minutes cannot take it.
void tst_Posting::lockKeptByTheServersClock()
{
    QFETCH(int, taking);
    QFETCH(std::optional<int>, renewing);
    QFETCH(int, other);
    // A clerk whose idea of the present is off by that many minutes. Only the time he reports is
    // changed; the clocks of the machine and the database stay right.
    const auto clerkAt = [](const QString &opId, int minutesOff) {
        BillActor actor = Posting::Clerk(opId);
        actor.now = QDateTime::currentDateTimeUtc().addSecs(60LL * minutesOff);
        return actor;
    };
    const BillHead head = newNotice(Posting::Clerk());
    const QString billNo = head.billNo;
    QVERIFY(!billNo.isEmpty());
    QString error;
    const QString kindName = u"入库通知单"_s;
    QCOMPARE(m_link->UpdateQuery(
                 BillStatements::TakeLock(*m_link, billNo, kindName, clerkAt(u"op1"_s, taking)),
                 error),
             0);
    // Renewing must not write the clerk's time either: a clock 45 minutes behind would otherwise
    // make the lock look expired at the moment it is renewed.
    if (renewing)
        QCOMPARE(m_link->UpdateQuery(BillStatements::RefreshLock(*m_link, billNo,
                                                                 clerkAt(u"op1"_s, *renewing)),
                                     error),
                 0);
    // Counts the lock only if its stored time is within a minute of the database's present. A time
    // taken from a clerk 45 or more minutes off would fall outside and give 0.
    const QString now = u"select count(*) from SYS_BillLock where BillNo = '%1' and LockTime > "
                        "dateadd(minute, -1, current_timestamp) and LockTime < dateadd(minute, 1, "
                        "current_timestamp)"_s.arg(billNo);
    QCOMPARE(Select(*m_link, now).rows.value(0).value(0).toInt(), 1);

    const BillActor admin = clerkAt(u"admin"_s, other);
    QVERIFY(m_link->UpdateQuery(BillStatements::TakeLock(*m_link, billNo, kindName, admin), error) !=
            0);
    const QString held = u"单据%1正由张晓明编辑"_s.arg(billNo);
    const BillKind rkn = BillKinds::Find(u"RKN"_s);
    // The explanation must judge the lock by the same clock as the write did; by the clerk's clock
    // it could find no lock and give another reason.
    QCOMPARE(BillRefusal::Explain(*m_link, rkn, billNo, admin, BillRefusal::Action::Save), held);
    QVERIFY(m_link->UpdateQuery(BillStatements::SaveBill(*m_link, head,
                                                         {line(shirt, u"A1-01-01"_s, 9)}, admin,
                                                         BillStatements::NewKey()),
                                error) != 0);
    QCOMPARE(Select(*m_link, u"select SPDM from WMS_BillDetail where BillNo = '%1'"_s.arg(billNo))
                 .rows,
             (QList<QVariantList>{{tee}}));
    // Once the lock is older than its minutes by the database's clock, it no longer holds.
    QVERIFY(ageLock(billNo, 31));
    QCOMPARE(m_link->UpdateQuery(BillStatements::TakeLock(*m_link, billNo, kindName, admin), error),
             0);
    // The row now carries the new clerk: the lock was taken over, not added beside the old one.
    QCOMPARE(Select(*m_link, u"select OpID from SYS_BillLock where BillNo = '%1'"_s.arg(billNo)).rows,
             (QList<QVariantList>{{u"admin"_s}}));
}

// Two kinds with four clocks each make eight rows.
void tst_Posting::approvedByTheServersClock_data()
{
    QTest::addColumn<QString>("kind");    // the document numbered by the approval's day
    QTest::addColumn<qint64>("hoursOff"); // the approving clerk's clock
    QTest::addColumn<QByteArray>("zone");  // and his time zone
    // The offsets are chosen to cross a day. At 12:00 UTC it is 02:00 the next day in Kiritimati,
    // but a clock five hours behind shows 21:00 of the day before. At 08:00 UTC it is 21:00 in
    // Pago Pago, and a clock five hours ahead shows 02:00 of the next day.
    const QList<std::tuple<const char *, qint64, QByteArray>> clocks{
        {"days behind", -72, "UTC"},
        {"a day and a half ahead", 36, "UTC"},
        // Their day is UTC's next for fourteen hours of each day, its last for eleven: numbered
        // by the clerk's day all the same.
        {"far east of UTC, hours behind", -5, "Pacific/Kiritimati"},
        {"far west of UTC, hours ahead", 5, "Pacific/Pago_Pago"}};
    // A count's variance document, and the adjustment a repair of the stock records.
    for (const QString &kind : {u"YK"_s, u"TZ"_s})
        for (const auto &[name, hoursOff, zone] : clocks)
            QTest::addRow("%s, %s", qPrintable(kind), name) << kind << hoursOff << zone;
}

// The approval's time, and the day a count's variance document or a repair's adjustment is
// numbered by, are the database's: a clerk's clock far off changes neither.
void tst_Posting::approvedByTheServersClock()
{
    QFETCH(QString, kind);
    QFETCH(qint64, hoursOff);
    QFETCH(QByteArray, zone);
    // The variable's presence is kept apart from its value, because an unset zone and an empty one
    // are different settings and must be put back as they were.
    const QByteArray oldZone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", zone);
    // The C library reads the zone again only when told to, so this follows each change of the
    // variable, also in the guard that restores it.
    tzset();
    const auto restore = qScopeGuard([&] {
        hadZone ? qputenv("TZ", oldZone) : qunsetenv("TZ");
        tzset();
    });
    BillActor clerk = Posting::Clerk();
    clerk.now = QDateTime::currentDateTimeUtc().addSecs(3600 * hoursOff);
    const QString a = u"A1-01-01"_s;
    const QString made = u"select BillNo from WMS_BillHead where BillType = '%1'"_s.arg(kind);
    // The documents of this kind that earlier cases left behind; what is not among them afterwards
    // was made by this case.
    const QList<QVariantList> before = Select(*m_link, made).rows;
    QString approvedNo; // the document that holds the approval's time
    if (kind == u"YK"_s) {
        // The count finds 7 of 10, so its approval has to make a variance document. That document
        // stays unapproved here: the time to check is the count's, the number to check is the
        // variance's.
        QVERIFY(Posting::SetStock(*m_link, {at(u"CK01"_s, a, tee, 10)}));
        BillHead head;
        head.kind = u"PD"_s;
        head.ckdm = u"CK01"_s;
        QString why, refused;
        approvedNo = Posting::Create(*m_link, head, {line(tee, a, 7)}, clerk, &why);
        QVERIFY2(!approvedNo.isEmpty(), qPrintable(why));
        QCOMPARE(Posting::Approve(*m_link, u"PD"_s, approvedNo, clerk, &refused), 0);
    } else {
        // Stock the documents do not give, in both warehouses; the repair records it.
        QString error;
        // Adds 3 and 4 pieces straight to the stock table, on top of any row already there, so
        // that stock and documents disagree in both warehouses.
        QCOMPARE(m_link->UpdateQuery(
                     u"insert into WMS_Stock (CKDM, KWDM, SPDM, Qty) values ('CK01', '%1', '%2', "
                     "3), ('CK02', 'B1-01-01', '%2', 4) on conflict (CKDM, KWDM, SPDM) do update "
                     "set Qty = WMS_Stock.Qty + excluded.Qty"_s.arg(a, tee),
                     error),
                 0);
        // The repair writes adjustments for the differences, after which the documents account for
        // the stock again, without taking the added pieces away.
        QCOMPARE(m_link->UpdateQuery(
                     StockCheck::RepairBatch(*m_link, {u"CK01"_s, u"CK02"_s}, clerk), error),
                 0);
        QCOMPARE(Posting::Stock(*m_link), Posting::Expected(*m_link));
    }
    QList<QVariantList> numbered;
    for (const QVariantList &row : Select(*m_link, made).rows)
        if (!before.contains(row))
            numbered.append(row);
    // One variance for the count, but one adjustment for each of the two repaired warehouses.
    QCOMPARE(numbered.size(), kind == u"YK"_s ? 1 : 2);

    for (const QVariantList &row : numbered) {
        const QString no = row[0].toString();
        // A repair's adjustment is dated by its approval too.
        const QString approved =
            kind == u"YK"_s
                ? u"select ApproveTime from WMS_BillHead where BillNo = '%1'"_s.arg(approvedNo)
                : u"select ApproveTime from WMS_BillHead where BillNo = '%1' and BillDate = "
                  "ApproveTime and ApproveOpName = '张晓明'"_s.arg(no);
        // The row comes back only if the approval time is within a minute of the database's clock.
        // A time from a clerk 5, 36 or 72 hours off gives no row.
        const QList<QVariantList> time =
            Select(*m_link, approved + u" and ApproveTime > dateadd(minute, -1, "
                                       "current_timestamp) and ApproveTime < dateadd(minute, 1, "
                                       "current_timestamp)"_s)
                .rows;
        QCOMPARE(time.size(), 1);
        // The time is converted to the clerk's zone, set above for this process, since the number
        // carries his local day at the true moment of approval.
        const QDate day = time[0][0].toDateTime().toLocalTime().date();
        // Both kinds have two letters, so the first ten characters are the kind and the eight
        // digits of the day; the rest is the running part.
        QCOMPARE(no.left(10), kind + day.toString(u"yyyyMMdd"_s));
    }
}

// The same operator in another session (another shell or machine) finds the document held
// by him, and can write it no more than another clerk could.
void tst_Posting::sameOperatorInAnotherSession()
{
    const BillActor zhang = Posting::Clerk(u"op1"_s);
    BillActor elsewhere = Posting::Clerk(u"op1"_s);
    // The same operator with a new session. The lock belongs to operator and session together, so
    // this alone makes him a stranger to it.
    elsewhere.sessionId = BillStatements::NewKey();
    BillHead head = newNotice(zhang);
    QVERIFY(!head.billNo.isEmpty());
    QString error;
    const QString kindName = u"入库通知单"_s;
    QCOMPARE(m_link->UpdateQuery(BillStatements::TakeLock(*m_link, head.billNo, kindName, zhang),
                                 error),
             0);
    QVERIFY(m_link->UpdateQuery(
                BillStatements::TakeLock(*m_link, head.billNo, kindName, elsewhere), error) != 0);
    // The other session is shown his own name as the holder, while the holding session, asked
    // next, finds nobody in its way.
    QCOMPARE(Select(*m_link, BillStatements::LockHolder(*m_link, head.billNo, elsewhere)).rows,
             (QList<QVariantList>{{u"张晓明"_s}}));
    QVERIFY(Select(*m_link, BillStatements::LockHolder(*m_link, head.billNo, zhang)).rows.isEmpty());
    const BillKind rkn = BillKinds::Find(u"RKN"_s);
    const QString held = u"单据%1正由张晓明编辑"_s.arg(head.billNo);
    QVERIFY(m_link->UpdateQuery(BillStatements::SaveBill(*m_link, head,
                                                         {line(shirt, u"A1-01-01"_s, 9)},
                                                         elsewhere, BillStatements::NewKey()),
                                error) != 0);
    // The version is current, so the reason must be the lock and not a change made since the
    // document was read.
    QCOMPARE(BillRefusal::Explain(*m_link, rkn, head.billNo, elsewhere, BillRefusal::Action::Save,
                                  head.version),
             held);
    QVERIFY(m_link->UpdateQuery(BillStatements::ApproveBill(*m_link, rkn, head.billNo,
                                                            head.version, elsewhere,
                                                            BillStatements::NewKey()),
                                error) != 0);
    // Releasing and renewing in the other session leave the holder's lock as it is.
    QCOMPARE(m_link->UpdateQuery(BillStatements::ReleaseLock(*m_link, head.billNo, elsewhere), error),
             0);
    // The release above reported success yet removed nothing, because it applies to the session's
    // own lock: the holder is still there.
    QCOMPARE(Select(*m_link, BillStatements::LockHolder(*m_link, head.billNo, elsewhere)).rows.size(),
             1);
    const QString lines = u"select SPDM from WMS_BillDetail where BillNo = '%1'"_s.arg(head.billNo);
    QCOMPARE(Select(*m_link, lines).rows, (QList<QVariantList>{{tee}}));
    // The holder's own session writes it.
    QCOMPARE(m_link->UpdateQuery(BillStatements::SaveBill(*m_link, head,
                                                          {line(shirt, u"A1-01-01"_s, 9)}, zhang,
                                                          BillStatements::NewKey()),
                                 error),
             0);
    QCOMPARE(Select(*m_link, lines).rows, (QList<QVariantList>{{shirt}}));
}

// The expected rows show whose content ends up stored. Only the save replaces the other clerk's
// remark and quantity with this clerk's; approval and voiding act on the other's content, and
// after deletion no row is left.
void tst_Posting::savedSinceShown_data()
{
    QTest::addColumn<QString>("what"); // this clerk's write
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QList<QVariantList>>("after"); // once read again, as saved then
    const QString other = u"另一处"_s;
    QTest::newRow("save") << u"save"_s
                          << u"单据%1在您打开后已被修改，您的修改未能保存，现显示修改后的单据。"_s
                          << QList<QVariantList>{{u"新建"_s, u"我的"_s, shirt, 9}};
    QTest::newRow("approve") << u"approve"_s
                             << u"单据%1在您打开后已被修改，未能审核，现显示修改后的单据。"_s
                             << QList<QVariantList>{{u"已审核"_s, other, tee, 3}};
    QTest::newRow("void") << u"void"_s
                          << u"单据%1在您打开后已被修改，未能作废，现显示修改后的单据。"_s
                          << QList<QVariantList>{{u"已作废"_s, other, tee, 3}};
    QTest::newRow("delete") << u"delete"_s
                            << u"单据%1在您打开后已被修改，未能删除，现显示修改后的单据。"_s
                            << QList<QVariantList>();
}

// A write of the document as it was read is refused once another save changed it meanwhile
// (its lock gone, expired or removed), whoever made it: a save would overwrite it, an
// approval, voiding or deletion act on what this clerk never saw. Nothing written (state,
// lines, stock), and the clerk told; read again, it goes through.
void tst_Posting::savedSinceShown()
{
    QFETCH(QString, what);
    QFETCH(QString, refusal);
    QFETCH(QList<QVariantList>, after);
    const BillActor zhang = Posting::Clerk(u"op1"_s);
    const BillKind kind = BillKinds::Find(u"RKSJ"_s);
    // A receipt is used because its approval would change the stock, so a write that slipped
    // through would show there as well.
    BillHead head = newBill(kind.code, zhang);
    QVERIFY(!head.billNo.isEmpty());
    // Kept before the other save, so it holds the version that save makes outdated.
    const BillHead shown = head; // as this clerk read it
    QString error;
    head.remark = u"另一处"_s;
    // The other clerk saves with the current version while no lock is held, so nothing stops him;
    // the version has to move on, which the next check confirms.
    QCOMPARE(m_link->UpdateQuery(BillStatements::SaveBill(*m_link, head, {line(tee, u"A1-01-01"_s, 3)},
                                                          Posting::Clerk(u"admin"_s),
                                                          BillStatements::NewKey()),
                                 error),
             0);
    QVERIFY(version(head.billNo) != shown.version);
    // Head and line in one row, so a single comparison covers state, remark, goods and quantity. A
    // deleted document gives no row.
    const QString saved = u"select h.State, h.Remark, d.SPDM, d.Qty from WMS_BillHead h join "
                          "WMS_BillDetail d on d.BillNo = h.BillNo where h.BillNo = '%1'"_s.arg(
                              head.billNo);
    const QList<QVariantList> before = Select(*m_link, saved).rows;
    QCOMPARE(before, (QList<QVariantList>{{u"新建"_s, u"另一处"_s, tee, 3}}));
    const QList<StockRow> stock = Posting::Stock(*m_link);

    BillHead mine = shown;
    mine.remark = u"我的"_s;
    // Apart from the remark, this head is as first read. Its old version alone must stop the
    // write, as no lock stands in the way.
    QVERIFY(m_link->UpdateQuery(write(what, kind, mine, zhang), error) != 0);
    const auto action = what == u"approve"_s  ? BillRefusal::Action::Approve
                        : what == u"void"_s   ? BillRefusal::Action::Void
                        : what == u"delete"_s ? BillRefusal::Action::Delete
                                              : BillRefusal::Action::Save;
    // Explain needs the version this clerk had in order to see that the document has moved on
    // since; the text differs by what he tried to do.
    QCOMPARE(BillRefusal::Explain(*m_link, kind, head.billNo, zhang, action, shown.version),
             refusal.arg(head.billNo));
    QCOMPARE(Select(*m_link, saved).rows, before);
    QCOMPARE(Posting::Stock(*m_link), stock);
    // Read again (as the form shows it after the refusal), it goes through.
    mine.version = version(head.billNo);
    // The same write with only the version renewed now succeeds, which shows that the outdated
    // version was the sole obstacle.
    QCOMPARE(m_link->UpdateQuery(write(what, kind, mine, zhang), error), 0);
    QCOMPARE(Select(*m_link, saved).rows, after);
}

// Each row pairs a finished action of one clerk with a write of the other. The reason must name
// what happened to the document, not merely that it changed.
void tst_Posting::changedByAnotherClerk_data()
{
    QTest::addColumn<QString>("other"); // what the other clerk did first
    QTest::addColumn<QString>("mine");  // then this clerk's write
    QTest::addColumn<QString>("refusal");
    QTest::newRow("approved, then saved") << u"approve"_s << u"save"_s
                                          << u"单据%1已由系统管理员审核，不能再修改。"_s;
    QTest::newRow("approved, then deleted") << u"approve"_s << u"delete"_s
                                            << u"单据%1已由系统管理员审核，不能再修改。"_s;
    QTest::newRow("deleted, then saved") << u"delete"_s << u"save"_s << u"单据%1已被删除。"_s;
    QTest::newRow("deleted, then approved") << u"delete"_s << u"approve"_s << u"单据%1已被删除。"_s;
    QTest::newRow("voided, then approved") << u"void"_s << u"approve"_s << u"单据%1已作废。"_s;
    QTest::newRow("voided, then saved") << u"void"_s << u"save"_s << u"单据%1已作废。"_s;
}

// A clerk writes a document that another clerk approved, voided or deleted meanwhile: refused
// with the reason, and nothing written (no line, no stock).
void tst_Posting::changedByAnotherClerk()
{
    QFETCH(QString, other);
    QFETCH(QString, mine);
    QFETCH(QString, refusal);
    const BillActor zhang = Posting::Clerk(u"op1"_s), admin = Posting::Clerk(u"admin"_s);
    const BillKind kind = BillKinds::Find(u"RKSJ"_s);
    const BillHead head = newBill(kind.code, zhang);
    QVERIFY(!head.billNo.isEmpty());
    QString error;
    // Admin acts on the same head that the first clerk holds, and has to succeed for the refusal
    // below to mean anything.
    QCOMPARE(m_link->UpdateQuery(write(other, kind, head, admin), error), 0);
    // Taken after the other clerk's write, so where that was an approval its receipt is already
    // counted. The refused write must add nothing to it.
    const QList<StockRow> stock = Posting::Stock(*m_link);
    const QString lines = u"select SPDM, KWDM, Qty from WMS_BillDetail where BillNo = '%1'"_s.arg(
        head.billNo);
    // Empty where the other clerk deleted the document; a refused save must not bring its lines
    // back.
    const QList<QVariantList> linesBefore = Select(*m_link, lines).rows;

    QVERIFY(m_link->UpdateQuery(write(mine, kind, head, zhang), error) != 0);
    // No row has this clerk voiding, so what is neither save nor delete is an approval.
    const auto action = mine == u"save"_s      ? BillRefusal::Action::Save
                        : mine == u"delete"_s  ? BillRefusal::Action::Delete
                                               : BillRefusal::Action::Approve;
    // No version is passed: the document's state, or its absence, is enough to give the reason.
    QCOMPARE(BillRefusal::Explain(*m_link, kind, head.billNo, zhang, action),
             refusal.arg(head.billNo));
    QCOMPARE(Select(*m_link, lines).rows, linesBefore);
    QCOMPARE(Posting::Stock(*m_link), stock);
}

// The approval's server dies while its transaction waits for a stock row another session
// holds. The batch is whole or not at all: the document unapproved with the stock as it was,
// or (when the whole batch had reached PostgreSQL, which sends it in one piece) approved with
// the stock changed once. (SQLite takes the whole database for a writer, so an approval
// cannot be caught half way there.)
void tst_Posting::serverKilledDuringApproval()
{
    if (!testingPostgres())
        QSKIP("an SQLite approval waits for the database before it writes anything");
    // The document takes 20 of these 50, so the stock tells the outcomes apart: 50 not posted, 30
    // posted once, 10 posted twice.
    QVERIFY(Posting::SetStock(*m_link, {at(u"CK01"_s, u"A1-01-01"_s, tee, 50)}));
    const BillActor clerk = Posting::Clerk();
    QString why;
    BillHead head;
    head.kind = u"CKD"_s;
    head.ckdm = u"CK01"_s;
    const QString billNo =
        Posting::Create(*m_link, head, {line(tee, u"A1-01-01"_s, 20)}, clerk, &why);
    QVERIFY2(!billNo.isEmpty(), qPrintable(why));

    QProcess holder; // a session that holds the stock row
    holder.start(PostgresCluster::binDir() + u"/psql"_s,
                 {u"-At"_s, u"-v"_s, u"ON_ERROR_STOP=1"_s, u"-d"_s, m_server.database()});
    QVERIFY(holder.waitForStarted());
    // The transaction is left open on purpose: the row stays locked until the rollback below, and
    // an approval that wants to change it has to wait.
    holder.write("begin;\nselect 'held' from WMS_Stock where CKDM = 'CK01' and KWDM = 'A1-01-01' "
                 "for update;\n");
    // Its output waits in psql's buffer: the server tells when the row is held.
    const QString idle = u"select count(*) from pg_stat_activity where state = 'idle in "
                         "transaction'"_s;
    // The row must be held before the approval starts, or the approval could pass without waiting
    // and there would be nothing to interrupt.
    QTRY_VERIFY_WITH_TIMEOUT(Select(*m_link, idle).rows.value(0).value(0).toInt() > 0, 20000);

    std::atomic<int> code = 0;
    // The approval runs in its own thread, because it blocks on the held row while this thread
    // watches the database through the first server.
    std::thread approval([&] {
        TestServerLink link(m_second.port(), nullptr);
        code = Posting::Approve(link, u"CKD"_s, billNo, clerk, nullptr);
    });
    const QString waiting = u"select pid from pg_stat_activity where wait_event_type = 'Lock'"_s;
    // Waits until a session is seen stuck on a lock: only then is the approval under way, and its
    // process number is needed after the kill.
    QTRY_VERIFY_WITH_TIMEOUT(!Select(*m_link, waiting).rows.isEmpty(), 20000);
    const int backend = Select(*m_link, waiting).rows.value(0).value(0).toInt();
    // Only the application server dies. Its PostgreSQL session may go on with what it was already
    // sent, which is why both outcomes are allowed below.
    m_second.kill();
    approval.join();
    // The client sees a failure in either case, so its answer does not tell whether the document
    // was approved. Since code started as 0, a non-zero value comes from the approval.
    QVERIFY(code != 0);
    // Gives up the row so that the orphaned session can finish or end; while the row is held it
    // would stay waiting.
    holder.write("rollback;\n\\q\n");
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(20000));
    // The dead server's session ends once it has done what it was sent.
    QTRY_VERIFY_WITH_TIMEOUT(
        Select(*m_link, u"select 1 from pg_stat_activity where pid = %1"_s.arg(backend))
            .rows.isEmpty(),
        20000);

    const QString state =
        Select(*m_link, u"select State from WMS_BillHead where BillNo = '%1'"_s.arg(billNo))
            .rows.value(0)
            .value(0)
            .toString();
    const QList<StockRow> before{at(u"CK01"_s, u"A1-01-01"_s, tee, 50)};
    const QList<StockRow> posted{at(u"CK01"_s, u"A1-01-01"_s, tee, 30)};
    // If nothing was written, the document must be fit to approve again, which then posts the 20
    // pieces. Otherwise it must be fully approved; no third state is accepted.
    if (state == u"新建"_s) {
        QCOMPARE(Posting::Stock(*m_link, u"CK01"_s), before);
        QCOMPARE(Posting::Approve(*m_link, u"CKD"_s, billNo, clerk, nullptr), 0);
    } else {
        QCOMPARE(state, u"已审核"_s);
    }
    // Both ways end at 50 - 20 = 30.
    QCOMPARE(Posting::Stock(*m_link, u"CK01"_s), posted);
    // One more approval is refused and leaves 30, so the interrupted one cannot be posted a second
    // time.
    QVERIFY(Posting::Approve(*m_link, u"CKD"_s, billNo, clerk, nullptr) != 0);
    QCOMPARE(Posting::Stock(*m_link, u"CK01"_s), posted);
}

WMS_TEST_MAIN(tst_Posting)
#include "tst_posting.moc"
