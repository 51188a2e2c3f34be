// posting_approve: approving a put-away of 500 lines, on SQLite and on PostgreSQL (target: at
// most 200 ms each). posting_load: 50 clerks at once, each saving and approving 20 documents
// of 20 lines through two servers on one PostgreSQL; no error but the refusals the rules give
// (stock short), the stock afterwards what the approved documents give; calls/s and p99.
#include "bench/Bench.h"

#include "PostingFixture.h"
#include "support/PostgresCluster.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QStringList locations{u"A1-01-01"_s, u"A1-01-02"_s, u"A1-02-01"_s, u"A2-01-01"_s};

QString postgresDatabase()
{
    QString why;
    PostgresCluster *cluster = PostgresCluster::shared(&why);
    const QString database = cluster ? cluster->createDatabase(&why) : QString();
    if (database.isEmpty())
        throw Bench::Failure(u"no PostgreSQL database: "_s + why);
    return database;
}

QStringList goods(IWmsServerLink &link, int count)
{
    QStringList codes;
    // mid() gives a list of its own, which the loop keeps alive after the result of Select is
    // gone. It stops early when there are fewer rows, hence the size check below.
    for (const QVariantList &row :
         Select(link, u"select SPDM from CD_SpList order by SPDM"_s).rows.mid(0, count))
        codes.append(row.value(0).toString());
    if (codes.size() < count)
        throw Bench::Failure(u"too few goods in the demo data"_s);
    return codes;
}

// Walks both lists round from first: with 400 codes and first 398, the third line takes code 0 and
// location 0. The callers' 500 and 400 codes are multiples of the four locations, so a code always
// gets the same location, and shipments look for goods where the put-aways left them. A code count
// not divisible by four would break that.
QList<BillLine> linesOf(const QStringList &codes, int first, int count, int qty)
{
    QList<BillLine> lines;
    for (int i = 0; i < count; ++i) {
        BillLine line;
        line.spdm = codes[(first + i) % codes.size()];
        line.kwdm = locations[(first + i) % locations.size()];
        line.qty = qty;
        lines.append(line);
    }
    return lines;
}

// The median time of approving a 500-line put-away, in ms.
double approveMs(const QString &database)
{
    Bench::AppServer server;
    server.start(database, {u"--goods"_s, u"1000"_s});
    TestServerLink link(server.port(), nullptr);
    const QStringList codes = goods(link, 500);
    const BillActor clerk = Posting::Clerk();
    QList<double> figures;
    for (int round = 0; round < 7; ++round) {
        BillHead head;
        head.kind = u"RKSJ"_s;
        head.ckdm = u"CK01"_s;
        QString why;
        const QString billNo = Posting::Create(link, head, linesOf(codes, 0, 500, 3), clerk, &why);
        if (billNo.isEmpty())
            throw Bench::Failure(u"cannot save the document: "_s + why);
        // Only the approval is timed; the document is saved before the clock starts. Each round
        // saves a new document with the same 500 lines, so the seven together put away 21 of each
        // code.
        QElapsedTimer timer;
        timer.start();
        QString refusal;
        if (Posting::Approve(link, head.kind, billNo, clerk, &refusal) != 0)
            throw Bench::Failure(u"approval refused: "_s + refusal);
        figures.append(double(timer.nsecsElapsed()) / 1e6);
    }
    // Checked after the timing: a quick approval that posts wrongly fails the bench and gives no
    // figure.
    if (Posting::Stock(link) != Posting::Expected(link))
        throw Bench::Failure(u"the stock is not what the documents give"_s);
    return Bench::median(figures);
}

// Takes p as a share from 0 to 1 and sorts a copy. 2000 values and 0.99 give index 1980; the cap
// keeps p = 1 on the last value.
double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[qMin(values.size() - 1, qsizetype(p * double(values.size())))];
}

} // namespace

BENCH(posting_approve)
{
    QTemporaryDir dir;
    const double sqlite = approveMs(dir.filePath(u"wms.db"_s));
    const double postgres = approveMs(postgresDatabase());
    Bench::print(u"  approving 500 lines: SQLite %1 ms, PostgreSQL %2 ms (median of 7)"_s
                     .arg(sqlite, 0, 'f', 1)
                     .arg(postgres, 0, 'f', 1));
    Bench::target(u"500-line approval on SQLite, ms"_s, sqlite, 200);
    Bench::target(u"500-line approval on PostgreSQL, ms"_s, postgres, 200);
}

BENCH(posting_load)
{
    constexpr int clerks = 50, documents = 20, linesPerDocument = 20;
    const QString database = postgresDatabase();
    Bench::AppServer first, second;
    first.start(database, {u"--goods"_s, u"1000"_s});
    second.start(database);
    QStringList codes;
    {
        TestServerLink link(first.port(), nullptr);
        codes = goods(link, 400);
    }
    std::mutex mutex;
    QList<double> callMs;
    std::atomic<int> errors = 0, refusals = 0, approved = 0;
    std::atomic<int> ready = 0;
    std::atomic<bool> go = false;
    std::vector<std::thread> threads;
    for (int c = 0; c < clerks; ++c) {
        threads.emplace_back([&, c] {
            // Odd clerks work through the second server as admin, even ones through the first as
            // op1, 25 on each.
            TestServerLink link(c % 2 ? second.port() : first.port(), nullptr);
            const BillActor clerk = Posting::Clerk(c % 2 ? u"admin"_s : u"op1"_s);
            QList<double> times;
            // Counted only once the link object is set up, so that its setup falls outside the
            // wall time.
            ++ready;
            while (!go)
                std::this_thread::yield();
            for (int d = 0; d < documents; ++d) {
                // Put-aways and shipments of overlapping goods, so that clerks meet on rows
                // and some shipments find the stock short.
                BillHead head;
                head.kind = d % 2 ? u"CKD"_s : u"RKSJ"_s;
                head.ckdm = u"CK01"_s;
                // Clerk 0 starts at code 0 and clerk 1 at code 7, so their first documents share
                // 13 of 20 codes. A clerk's document 1 starts 13 codes after document 0 and so
                // ships 7 of the codes that one put away.
                const QList<BillLine> lines =
                    linesOf(codes, (c * 7 + d * 13) % codes.size(), linesPerDocument, d % 2 ? 4 : 5);
                QElapsedTimer timer;
                timer.start();
                QString why;
                const QString billNo = Posting::Create(link, head, lines, clerk, &why);
                times.append(double(timer.nsecsElapsed()) / 1e6);
                // A failed save leaves nothing to approve; it counts as an error, and its time
                // stays in the figures.
                if (billNo.isEmpty()) {
                    ++errors;
                    continue;
                }
                timer.restart();
                QString refusal;
                const int code = Posting::Approve(link, head.kind, billNo, clerk, &refusal);
                times.append(double(timer.nsecsElapsed()) / 1e6);
                // Each document adds to exactly one of the three counters. A refusal for short
                // stock is known by its text alone, so a change of that wording would turn
                // refusals into errors.
                if (code == 0)
                    ++approved;
                else if (refusal.contains(u"库存不足"_s))
                    ++refusals;
                else
                    ++errors;
            }
            // The times are gathered per thread and merged once, so that no clerk waits for this
            // lock between timed calls.
            const std::lock_guard lock(mutex);
            callMs += times;
        });
    }
    while (ready < clerks)
        std::this_thread::yield();
    QElapsedTimer wall;
    wall.start();
    go = true;
    for (std::thread &thread : threads)
        thread.join();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    TestServerLink link(first.port(), nullptr);
    // Read after every clerk thread has been joined, so that no clerk posts between the two
    // readings.
    const QList<StockRow> stock = Posting::Stock(link), expected = Posting::Expected(link);
    Bench::print(u"  %1 clerks x %2 documents of %3 lines through 2 servers: %4 approved, %5 "
                 "refused (stock short), %6 s; saves and approvals %7/s, p50 %8 ms, p99 %9 ms"_s
                     .arg(clerks)
                     .arg(documents)
                     .arg(linesPerDocument)
                     .arg(approved.load())
                     .arg(refusals.load())
                     .arg(seconds, 0, 'f', 2)
                     .arg(double(callMs.size()) / seconds, 0, 'f', 0)
                     .arg(percentile(callMs, 0.50), 0, 'f', 1)
                     .arg(percentile(callMs, 0.99), 0, 'f', 1));
    Bench::target(u"errors other than the rules' refusals"_s, errors.load(), 0);
    // The figure is 0 only if the two lists are equal. Otherwise it is the number of stock rows,
    // at least 1, so that an empty stock list that should have rows still misses the target.
    Bench::target(u"stock rows unlike what the approved documents give"_s,
                  double(stock == expected ? 0 : std::max<qsizetype>(1, stock.size())), 0);
}
