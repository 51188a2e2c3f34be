// The cache refresh by change against the whole copy, with the shell's own code in
// wms-bench-refresh: 100 of 200,000 goods changed, one of 5,000,000; and a change reaching the
// caches of 50 watching processes through the message server.
#include "bench/Bench.h"

#include "rpc/SocketConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Drives child processes against a freshly started server and turns the lines they print into
// medians, percentiles and targets. The two refresh benchmarks share one routine: it primes a
// cache folder, then repeats copy, change and refresh, so each refresh finds only the change just
// made. Changes are sent over a link this process holds open, while the timed work happens in the
// children. The push benchmark needs a stricter order: message server, application server,
// watchers, and the first change only after every watcher has reported ready.
constexpr int rounds = 5; // alternating; the median of each counts
// Compared with the plain integer the child prints, so renumbering the enum would make measure
// reject good refreshes.
constexpr int merged = 1; // CacheRefreshed::Merged, as wms-bench-refresh prints it

QString refreshProgram()
{
    return QCoreApplication::applicationDirPath() + u"/wms-bench-refresh"_s;
}

// Blocks until the child exits, for at most ten minutes. The fields depend on the mode: copy and
// read give time and rows, refresh gives time, outcome and rows, so the row count moves from index
// 1 to index 2.
QList<QByteArray> runRefresh(int port, const QString &folder, const QString &mode)
{
    QProcess child;
    child.start(refreshProgram(), {QString::number(port), folder, u"CD_SpList"_s, mode});
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0)
        throw Bench::Failure(u"wms-bench-refresh failed: "_s +
                             QString::fromUtf8(child.readAllStandardError()));
    return child.readAllStandardOutput().trimmed().split(' ');
}

std::unique_ptr<TSocketConnection> linkTo(int port)
{
    auto link = std::make_unique<TSocketConnection>();
    link->Address = u"127.0.0.1"_s;
    link->Port = port;
    link->ServerName = u"QvWMSServer.QvWMSService"_s;
    link->ServerGUID = u"{383E558D-664F-8514-20FD-E46BD1ED997B}"_s;
    link->Open();
    return link;
}

void update(TSocketConnection &link, const QString &sql)
{
    QVariantList args{sql};
    if (link.Call(u"UpdateQuery"_s, args).toLongLong() != 0)
        throw Bench::Failure(u"the change failed: "_s + sql);
}

struct Figures {
    double copyMs = 0;
    // Median of the alternating runs only; the refreshes that pile up are printed but not
    // returned.
    double refreshMs = 0;
};

// Copies and refreshes by change alternately, changing `changed` rows before each refresh.
Figures measure(int goods, int changed, int runs)
{
    QTemporaryDir dir;
    Bench::AppServer server;
    QElapsedTimer made;
    made.start();
    server.start(dir.filePath(u"wms.db"_s), {u"--goods"_s, QString::number(goods)});
    Bench::print(u"  demo database with %1 goods created and served in %2 s"_s.arg(goods).arg(
        double(made.elapsed()) / 1000.0, 0, 'f', 1));
    // The child joins folder and table name directly, so the closing slash is needed for the file
    // to land inside CacheData.
    const QString folder = dir.filePath(u"CacheData/"_s);
    QDir().mkpath(folder);
    auto link = linkTo(server.port());
    runRefresh(server.port(), folder, u"refresh"_s); // the first: copied whole, with its version
    QList<double> copies;
    QList<double> refreshes;
    for (int r = 0; r < runs; ++r) {
        const QList<QByteArray> copy = runRefresh(server.port(), folder, u"copy"_s);
        // A missing field reads as 0 through value(), so short output fails here too.
        if (copy.value(1).toLongLong() != goods)
            throw Bench::Failure(u"the copy holds %1 rows"_s.arg(QString::fromUtf8(copy.value(1))));
        copies.append(copy.value(0).toDouble());
        // Each round changes its own window of rows: with 100 changed, round 0 takes rows 0 to 99
        // and round 1 takes rows 1000 to 1099. The round number in the new name keeps the values
        // different.
        update(*link, u"update CD_SpList set SPMC = 'r%1' where SPDM in (select SPDM from CD_SpList "
                      "order by SPDM limit %2 offset %3)"_s.arg(r).arg(changed).arg(r * 1000));
        const QList<QByteArray> refresh = runRefresh(server.port(), folder, u"refresh"_s);
        // The row count alone would not tell a merge from a whole copy, since both end with the
        // same number of rows; the outcome does.
        if (refresh.value(1).toInt() != merged || refresh.value(2).toLongLong() != goods)
            throw Bench::Failure(u"the refresh did not merge into %1 rows"_s.arg(goods));
        refreshes.append(refresh.value(0).toDouble());
    }
    Figures f{Bench::median(copies), Bench::median(refreshes)};
    Bench::print(u"  whole copy of CD_SpList: %1 ms; refresh with %2 rows changed: %3 ms; medians of "
                 "%4 alternating runs, timed in the client with the connection open"_s
                     .arg(f.copyMs, 0, 'f', 1)
                     .arg(changed)
                     .arg(f.refreshMs, 0, 'f', 2)
                     .arg(runs));

    // Without a copy in between the changes pile up beside the file until the refresh that
    // folds them into it: what that costs, and what reading the file with them costs.
    const auto timed = [&](const QString &mode) {
        const QList<QByteArray> said = runRefresh(server.port(), folder, mode);
        if (said.value(mode == u"refresh"_s ? 2 : 1).toLongLong() != goods)
            throw Bench::Failure(u"the cache file does not hold %1 rows"_s.arg(goods));
        return said.value(0).toDouble();
    };
    const double readWithout = timed(u"read"_s);
    QList<double> piled;
    for (int r = 0; r < runs * 2; ++r) {
        // The offsets continue after the windows used above: with 5 runs they go from 5000 to
        // 14000.
        update(*link, u"update CD_SpList set SPMC = 'p%1' where SPDM in (select SPDM from CD_SpList "
                      "order by SPDM limit %2 offset %3)"_s.arg(r).arg(changed).arg((runs + r) * 1000));
        piled.append(timed(u"refresh"_s));
    }
    const double readWith = timed(u"read"_s);
    // For 200,000 goods this is 16,666 rows.
    const int many = goods / 12; // beyond the share of the file kept beside it
    update(*link, u"update CD_SpList set SPMC = 'f' where SPDM in (select SPDM from CD_SpList "
                  "order by SPDM limit %1)"_s.arg(many));
    const double fold = timed(u"refresh"_s);
    Bench::print(u"  %1 refreshes in a row with %2 rows changed each, kept beside the file: median "
                 "%3 ms; reading the file: %4 ms with them, %5 ms without; the refresh that "
                 "folds %6 changed rows into the file: %7 ms"_s
                     .arg(runs * 2)
                     .arg(changed)
                     .arg(Bench::median(piled), 0, 'f', 2)
                     .arg(readWith, 0, 'f', 1)
                     .arg(readWithout, 0, 'f', 1)
                     .arg(many)
                     .arg(fold, 0, 'f', 1));
    return f;
}

// This clock is shared by all processes of the machine, so a time printed by a watcher can be
// subtracted from one taken here.
qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

BENCH(cacherefresh)
{
    const Figures f = measure(200000, 100, rounds);
    // A ratio, not a time: a copy of 400 ms and a refresh of 20 ms give exactly 0.05.
    Bench::target(u"refresh of 100 changed rows / whole copy (200,000 goods)"_s,
                  f.refreshMs / f.copyMs, 0.05);
}

BENCH(cacherefresh_large)
{
    const Figures f = measure(5000000, 1, 3);
    Bench::target(u"refresh of 1 changed row of 5,000,000 goods, ms"_s, f.refreshMs, 50);
}

BENCH(cachepush)
{
    constexpr int shells = 50;
    constexpr int changes = 10;
    QTemporaryDir dir;
    QProcess relay;
    relay.start(QCoreApplication::applicationDirPath() + u"/wms-msgserver"_s,
                {u"--port"_s, u"0"_s});
    if (!relay.waitForReadyRead(10000))
        throw Bench::Failure(u"wms-msgserver did not start"_s);
    const quint16 relayPort =
        quint16(QString::fromUtf8(relay.readAllStandardOutput()).trimmed().section(u':', -1).toUInt());
    Bench::AppServer server;
    server.start(dir.filePath(u"wms.db"_s),
                 {u"--message-server"_s, u"127.0.0.1:%1"_s.arg(relayPort)});

    // Declared after the folder, the relay and the server, so when a failure is thrown the watcher
    // processes are destroyed before any of these.
    std::vector<std::unique_ptr<QProcess>> watchers;
    for (int i = 0; i < shells; ++i) {
        // A folder for each process, so that no watcher finds its cache already refreshed by
        // another.
        const QString folder = dir.filePath(u"shell%1/"_s.arg(i));
        QDir().mkpath(folder);
        auto watcher = std::make_unique<QProcess>();
        watcher->start(refreshProgram(), {QString::number(server.port()), folder, u"CD_Guige1"_s,
                                          u"watch"_s, QString::number(relayPort)});
        watchers.push_back(std::move(watcher));
    }
    for (auto &watcher : watchers) {
        // Output can arrive in pieces, so it waits for a whole line and not merely for some bytes.
        while (!watcher->canReadLine())
            if (!watcher->waitForReadyRead(60000))
                throw Bench::Failure(u"a watching shell did not start"_s);
        // Takes the "ready" line away; left in place, it would be read below as the first time
        // stamp.
        watcher->readLine();
    }
    auto link = linkTo(server.port());
    QList<double> latencies;
    for (int c = 0; c < changes; ++c) {
        // Taken before the update is sent, so the latency includes the update call itself.
        const qint64 start = monotonicNs();
        update(*link, u"update CD_Guige1 set Guige1MC = 'c%1' where Guige1DM = '01'"_s.arg(c));
        // Every watcher must answer before the next change, which ties each line to its change.
        // Reading them in turn does not inflate the figures, because each watcher stamped its own
        // time.
        for (auto &watcher : watchers) {
            while (!watcher->canReadLine())
                if (!watcher->waitForReadyRead(30000))
                    throw Bench::Failure(u"a watching shell did not see the change"_s);
            latencies.append(double(watcher->readLine().trimmed().toLongLong() - start) / 1e6);
        }
    }
    for (auto &watcher : watchers) {
        // End of input makes a watcher quit. The relay stops afterwards, since losing it makes a
        // watcher exit with code 1.
        watcher->closeWriteChannel();
        watcher->waitForFinished(10000);
    }
    relay.terminate();
    relay.waitForFinished(10000);
    std::sort(latencies.begin(), latencies.end());
    const double p50 = latencies[latencies.size() / 2];
    // 10 changes in 50 watchers give 500 values; 499 * 0.99 is cut to index 494, leaving five
    // values above it.
    const double p99 = latencies[qsizetype(double(latencies.size() - 1) * 0.99)];
    Bench::print(u"  %1 changes, each in the caches of %2 watching processes (the shell's refresh "
                 "code on a link of their own, told through wms-msgserver): p50 %3 ms, p99 %4 ms"_s
                     .arg(changes)
                     .arg(shells)
                     .arg(p50, 0, 'f', 1)
                     .arg(p99, 0, 'f', 1));
    Bench::target(u"change in the caches of 50 shells, p99 ms"_s, p99, 2000);
}
