// postgres_load: 200 clients at once through two wms-appserver processes on one database,
// each with a login's calls and the copy of the 29 cached tables, then trivial calls; on
// PostgreSQL and on SQLite (two servers on one file). No call may fail; the latency of the
// trivial calls under that load is printed for both. postgres_copy: the cache copy of
// CD_SpList with 200,000 goods on PostgreSQL, against psql exporting the same table.
#include "bench/Bench.h"

#include "rpc/SocketConnection.h"
#include "support/PostgresCluster.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Two benchmarks share the helpers here. The load run takes the table names from the loader
// process, then puts SQLite and PostgreSQL one after the other through the same steps: one client
// alone, then all client threads released together and split between two servers. Each thread
// collects its own times and merges them into one Load under a mutex when it is done. Client
// threads count failures, while the setup helpers throw Bench::Failure. The copy run alternates a
// client child process with psql against one server and compares their medians.
constexpr int clients = 200;
// Without broken links this gives 200 * 20 = 4000 times under load, and 20 for the client that
// runs alone.
constexpr int trivialCalls = 20; // per client, after its login and copy

// The 29 tables of the client's cache, from the loader's own list (wms-bench-loader).
QStringList cachedTables()
{
    QProcess loader;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    loader.setProcessEnvironment(env);
    loader.start(QCoreApplication::applicationDirPath() + u"/wms-bench-loader"_s, {u"--tables"_s});
    if (!loader.waitForFinished(60000) || loader.exitCode() != 0)
        throw Bench::Failure(u"wms-bench-loader --tables failed"_s);
    // The output ends in a newline, so the empty last part has to be dropped or it would count as
    // a table.
    return QString::fromUtf8(loader.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Turns a null cluster into a Failure that carries the reason. The cluster is shared, so callers
// must not delete it.
PostgresCluster &cluster()
{
    QString why;
    PostgresCluster *cluster = PostgresCluster::shared(&why);
    if (!cluster)
        throw Bench::Failure(why);
    return *cluster;
}

QString newDatabase()
{
    QString why;
    const QString database = cluster().createDatabase(&why);
    if (database.isEmpty())
        throw Bench::Failure(u"cannot create a database: "_s + why);
    return database;
}

// failures covers the lone client as well as the threads; wallMs covers the threads only.
struct Load {
    QList<double> aloneUs;   // the trivial calls of one client on its own, before the load
    QList<double> trivialUs; // every trivial call of every client
    int failures = 0;
    double wallMs = 0;
};

// One client: a login's calls, the 29 tables, then the trivial calls, timed. The number of
// calls that did not answer 0.
int runClient(int port, const QStringList &tables, QList<double> &trivialUs)
{
    // A full run makes 4 selects, 2 procedure calls, 29 table copies and 20 trivial calls, 55 in
    // all, or 11,000 for 200 clients.
    int failures = 0;
    try {
        TSocketConnection link;
        link.Address = u"127.0.0.1"_s;
        link.Port = port;
        link.ServerName = u"QvWMSServer.QvWMSService"_s;
        link.ServerGUID = u"{383E558D-664F-8514-20FD-E46BD1ED997B}"_s;
        link.Open();
        // The second argument goes in as null and is read after the call as the data packet. An
        // answer of 0 with an empty packet still counts as a failure.
        const auto select = [&](const QString &sql) {
            QVariantList args{sql, QVariant()};
            const qint64 code = link.Call(u"SelectData"_s, args).toLongLong();
            if (code != 0 || args.value(1).toByteArray().isEmpty())
                ++failures;
        };
        // Names and values are parallel lists, so OPID is op1 and MKLB is 1. Only the return code
        // is checked.
        const auto procedure = [&](const QString &name) {
            QVariantList args{name, QVariantList{u"OPID"_s, u"MKLB"_s, QVariant()},
                              QVariantList{u"op1"_s, u"1"_s, QVariant()}, QVariant()};
            if (link.Call(u"Open_SP"_s, args).toLongLong() != 0)
                ++failures;
        };
        select(u"select OpID, OpName, PASSWORD, isnull(STATE, 0) as State from Users "
               "where OpID = 'op1'"_s);
        select(u"select * from Users where Opid = 'op1'"_s);
        select(u"select AllCKIF,DefCKDM,ckdm from Users where OPID = 'op1'"_s);
        select(u"Select Top 1 ckdm,CKMC from cd_ck"_s);
        procedure(u"ST_GetLimitList"_s);
        procedure(u"ST_GetLimitListMX"_s);
        for (const QString &table : tables)
            select(u"Select * from "_s + table);
        for (int i = 0; i < trivialCalls; ++i) {
            QElapsedTimer timer;
            timer.start();
            select(u"select 1 as one"_s);
            // A call that answers with an error code is still timed; one that throws adds no time.
            trivialUs.append(double(timer.nsecsElapsed()) / 1e3);
        }
    } catch (const std::exception &) {
        // An exception leaving a thread would end the whole program. The client's remaining calls
        // are skipped, so a broken link adds one failure however many calls were left, and the
        // times already appended stay.
        ++failures; // the link itself failed
    }
    return failures;
}

Load runLoad(const QString &database, const QStringList &tables)
{
    Bench::AppServer first, second;
    first.start(database);
    second.start(database);
    const int ports[] = {first.port(), second.port()};

    Load load;
    // Runs to its end before any thread exists, so its times are the unloaded baseline.
    load.failures = runClient(ports[0], tables, load.aloneUs);
    std::mutex mutex;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    QElapsedTimer wall;
    for (int c = 0; c < clients; ++c) {
        // c is captured by value because the loop goes on changing it; the other locals are
        // captured by reference and outlive the threads, which are joined below.
        threads.emplace_back([&, c] {
            ++ready;
            // Holds each thread until all have been created; otherwise the early ones would run
            // against a partly built load.
            while (!go)
                std::this_thread::yield();
            QList<double> times;
            // Even numbers go to the first server and odd ones to the second, 100 clients each.
            const int failures = runClient(ports[c % 2], tables, times);
            // Taken only after the client has finished, so waiting for the lock never enters a
            // measured time.
            const std::lock_guard lock(mutex);
            load.failures += failures;
            load.trivialUs += times;
        });
    }
    while (ready < clients)
        std::this_thread::yield();
    // Started just before the release, so creating the threads is not part of the wall time.
    wall.start();
    go = true;
    for (std::thread &thread : threads)
        thread.join();
    load.wallMs = double(wall.nsecsElapsed()) / 1e6;
    return load;
}

double percentile(QList<double> values, double p)
{
    // Happens when every client lost its link before its first trivial call.
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    // For 20 values and p = 0.50 this picks index 10; the qMin keeps p = 1 inside the list.
    return values[qMin(values.size() - 1, qsizetype(p * double(values.size())))];
}

void report(const QString &name, const Load &load)
{
    Bench::print(u"  %1: trivial call of one client alone p50 %2 us"_s.arg(name).arg(
        percentile(load.aloneUs, 0.50), 0, 'f', 0));
    // A call count below 4000 shows that some clients broke off early.
    Bench::print(u"  %1: %2 clients through 2 servers, %3 s in all; trivial call p50 %4 us, "
                 "p99 %5 us (%6 calls); failed calls: %7"_s.arg(name)
                     .arg(clients)
                     .arg(load.wallMs / 1000.0, 0, 'f', 2)
                     .arg(percentile(load.trivialUs, 0.50), 0, 'f', 0)
                     .arg(percentile(load.trivialUs, 0.99), 0, 'f', 0)
                     .arg(load.trivialUs.size())
                     .arg(load.failures));
}

double runPsql(const QString &database, const QString &file)
{
    QProcess psql;
    // psql writes straight to the file, so the export does not pass through a pipe and this
    // process.
    psql.setStandardOutputFile(file);
    QElapsedTimer timer;
    timer.start();
    // -A and -t give unaligned rows without headers or a footer.
    psql.start(PostgresCluster::binDir() + u"/psql"_s,
               {u"-At"_s, u"-d"_s, database, u"-c"_s, u"Select * from CD_SpList"_s});
    if (!psql.waitForFinished(600000) || psql.exitCode() != 0)
        throw Bench::Failure(u"psql failed: "_s + QString::fromUtf8(psql.readAllStandardError()));
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

BENCH(postgres_load)
{
    const QStringList tables = cachedTables();
    if (tables.size() != 29)
        throw Bench::Failure(u"the loader lists %1 tables, not 29"_s.arg(tables.size()));
    QTemporaryDir dir;
    // SQLite is given a file path where PostgreSQL gets a database name. The loads run in turn, so
    // they do not compete for the machine.
    const Load sqlite = runLoad(dir.filePath(u"wms.db"_s), tables);
    const Load postgres = runLoad(newDatabase(), tables);
    report(u"SQLite"_s, sqlite);
    report(u"PostgreSQL"_s, postgres);
    Bench::target(u"failed calls under load, PostgreSQL"_s, postgres.failures, 0);
    Bench::target(u"failed calls under load, SQLite"_s, sqlite.failures, 0);
}

BENCH(postgres_copy)
{
    constexpr int goods = 200000;
    constexpr int rounds = 5;
    const QString database = newDatabase();
    Bench::AppServer server;
    QElapsedTimer created;
    created.start();
    // The timer spans creating the goods as well as starting the server.
    server.start(database, {u"--goods"_s, QString::number(goods)});
    Bench::print(
        u"  PostgreSQL demo database with %1 goods created and served in %2 s"_s.arg(goods).arg(
            double(created.elapsed()) / 1000.0, 0, 'f', 2));
    QTemporaryDir dir;
    QList<double> client, psql;
    for (int round = 0; round < rounds; ++round) {
        const QList<QByteArray> figures =
            Bench::runChild(u"selectall_client"_s,
                            {QString::number(server.port()), dir.filePath(u"CD_SpList.dat"_s)})
                .trimmed()
                .split(' ');
        // The size is tested first so that the index is valid. The fourth figure must equal the
        // number of goods, or a partial copy would pass as a fast one.
        if (figures.size() != 4 || figures[3].toLongLong() != goods)
            throw Bench::Failure(u"the client's copy is not complete"_s);
        client.append(figures[0].toDouble());
        // Running psql in the same round as the client spreads any drift in the machine's speed
        // over both.
        psql.append(runPsql(database, dir.filePath(u"CD_SpList.txt"_s)));
    }
    const double clientMs = Bench::median(client);
    const double psqlMs = Bench::median(psql);
    Bench::print(u"  copy of %1 goods: client %2 ms (the packet written as it arrives), "
                 "psql -At %3 ms (whole process); median of %4 alternating rounds"_s.arg(goods)
                     .arg(clientMs, 0, 'f', 1)
                     .arg(psqlMs, 0, 'f', 1)
                     .arg(rounds));
    // A client median of 600 ms against 500 ms for psql gives 1.2, set against 1.5.
    Bench::target(u"PostgreSQL copy / psql export"_s, clientMs / psqlMs, 1.5);
}
