// postgres_calls: 200 clients making trivial calls (select 1 as one) at once for a fixed time
// on the private PostgreSQL: through two wms-appserver processes against 200 raw libpq
// clients on the same database, the database kept to one CPU so that it sets the pace (calls
// per second, p50, the database's CPU time per call); and one server against two with each
// server kept to a core of its own and the database on four, so that it has room.
#include "bench/Bench.h"

#include "rpc/SocketConnection.h"
#include "support/PostgresCluster.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int clients = 200;
constexpr int rounds = 5; // the kinds alternate; the median of each counts
constexpr auto callTime = std::chrono::milliseconds(1500);
constexpr const char *trivial = "select 1 as one";

// One client's connection: set up before the clock starts; call() makes one trivial call
// and tells whether it answered as it should.
class Client {
public:
    virtual ~Client() = default;
    virtual bool call() = 0;
};

class RawClient final : public Client {
public:
    explicit RawClient(const QByteArray &conninfo)
        : m_conn(PQconnectdb(conninfo.constData()))
    {
        if (PQstatus(m_conn) != CONNECTION_OK)
            throw Bench::Failure(u"libpq cannot connect: "_s + QString::fromUtf8(PQerrorMessage(m_conn)));
    }
    ~RawClient() override { PQfinish(m_conn); }
    bool call() override
    {
        PGresult *result = PQexec(m_conn, trivial);
        const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1;
        PQclear(result);
        return ok;
    }

private:
    PGconn *m_conn;
};

class ServerClient final : public Client {
public:
    explicit ServerClient(int port)
    {
        m_link.Address = u"127.0.0.1"_s;
        m_link.Port = port;
        m_link.ServerName = u"QvWMSServer.QvWMSService"_s;
        m_link.ServerGUID = u"{383E558D-664F-8514-20FD-E46BD1ED997B}"_s;
        m_link.Open();
        if (!call()) // the server opens its database connection at the first call
            throw Bench::Failure(u"the first call through wms-appserver failed"_s);
    }
    bool call() override
    {
        QVariantList args{m_sql, QVariant()};
        return m_link.Call(u"SelectData"_s, args).toLongLong() == 0 &&
               !args.value(1).toByteArray().isEmpty();
    }

private:
    TSocketConnection m_link;
    const QString m_sql = QString::fromLatin1(trivial);
};

struct Run {
    double callsPerSecond = 0;
    double databaseUsPerCall = 0;
    double p50Us = 0;
    double p99Us = 0;
    qint64 failures = 0;
};

// The database server's main process, from its data folder.
qint64 postmasterPid(const PostgresCluster &cluster)
{
    QFile file(cluster.socketDir() + u"/data/postmaster.pid"_s);
    if (!file.open(QIODevice::ReadOnly))
        throw Bench::Failure(u"cannot read postmaster.pid"_s);
    return file.readLine().trimmed().toLongLong();
}

// The time on a CPU of each of the database server's processes (the postmaster's
// children), in seconds, by process: the scheduler's own account (schedstat), as a backend
// runs in bursts far shorter than the clock tick that utime and stime are sampled at.
QHash<qint64, double> postgresCpuTime(qint64 postmaster)
{
    QHash<qint64, double> seconds;
    for (const QString &entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        if (!entry.front().isDigit())
            continue;
        QFile stat(u"/proc/"_s + entry + u"/stat"_s);
        QFile schedstat(u"/proc/"_s + entry + u"/schedstat"_s);
        if (!stat.open(QIODevice::ReadOnly) || !schedstat.open(QIODevice::ReadOnly))
            continue;
        // After the name in parentheses: the state, then the parent's id.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == postmaster)
            seconds.insert(entry.toLongLong(), schedstat.readAll().split(' ').value(0).toDouble() / 1e9);
    }
    return seconds;
}

// The seconds the database's processes ran between two readings; one that ended in between
// (a backend of the run before) counts nothing.
double cpuSecondsBetween(const QHash<qint64, double> &before, const QHash<qint64, double> &after)
{
    double seconds = 0;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        seconds += it.value() - before.value(it.key(), 0);
    return seconds;
}

Run runClients(qint64 postmaster, const QList<int> &cpus,
               const std::function<std::unique_ptr<Client>(int index)> &connect)
{
    std::mutex mutex;
    std::atomic<int> ready{0}, finished{0};
    std::atomic<bool> go{false}, release{false};
    std::chrono::steady_clock::time_point end;
    QList<double> latencies;
    qint64 calls = 0;
    qint64 failures = 0;
    QString setupFailure;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            Bench::pinThisThreadTo(cpus);
            std::unique_ptr<Client> client;
            try {
                client = connect(c);
            } catch (const std::exception &e) {
                const std::lock_guard lock(mutex);
                setupFailure = QString::fromUtf8(e.what());
            }
            ++ready;
            while (!go)
                std::this_thread::yield();
            QList<double> mine;
            mine.reserve(4096);
            qint64 failed = 0;
            while (client && std::chrono::steady_clock::now() < end) {
                QElapsedTimer timer;
                timer.start();
                bool ok = false;
                try {
                    ok = client->call();
                } catch (const std::exception &) {
                }
                mine.append(double(timer.nsecsElapsed()) / 1e3);
                failed += ok ? 0 : 1;
            }
            {
                const std::lock_guard lock(mutex);
                latencies += mine;
                calls += mine.size();
                failures += failed;
            }
            // Connected until the database's time is read: a backend's time goes with it.
            ++finished;
            while (!release)
                std::this_thread::yield();
        });
    }
    while (ready < clients)
        std::this_thread::yield();
    const QHash<qint64, double> cpuBefore = postgresCpuTime(postmaster);
    const auto start = std::chrono::steady_clock::now();
    end = start + callTime;
    go = true;
    while (finished < clients)
        std::this_thread::yield();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuSeconds = cpuSecondsBetween(cpuBefore, postgresCpuTime(postmaster));
    release = true;
    for (std::thread &thread : threads)
        thread.join();
    if (!setupFailure.isEmpty())
        throw Bench::Failure(setupFailure);
    std::sort(latencies.begin(), latencies.end());
    Run run;
    run.callsPerSecond = double(calls) / seconds;
    run.databaseUsPerCall = calls ? cpuSeconds * 1e6 / double(calls) : 0;
    run.p50Us = latencies.value(latencies.size() / 2);
    run.p99Us = latencies.value(latencies.size() * 99 / 100);
    run.failures = failures;
    return run;
}

struct Series {
    QList<double> callsPerSecond, databaseUs, p50Us, p99Us;
    qint64 failures = 0;
    void add(const Run &run)
    {
        callsPerSecond << run.callsPerSecond;
        databaseUs << run.databaseUsPerCall;
        p50Us << run.p50Us;
        p99Us << run.p99Us;
        failures += run.failures;
    }
    QString line(const QString &what) const
    {
        return u"  %1: %2 calls/s, database CPU %6 us a call, p50 %3 us, p99 %4 us; failed "
                 "calls: %5"_s.arg(what)
            .arg(Bench::median(callsPerSecond), 0, 'f', 0)
            .arg(Bench::median(p50Us), 0, 'f', 0)
            .arg(Bench::median(p99Us), 0, 'f', 0)
            .arg(failures)
            .arg(Bench::median(databaseUs), 0, 'f', 1);
    }
};

} // namespace

BENCH(postgres_calls)
{
    QString why;
    PostgresCluster *cluster = PostgresCluster::shared(&why);
    if (!cluster)
        throw Bench::Failure(why);
    const QString database = cluster->createDatabase(&why);
    if (database.isEmpty())
        throw Bench::Failure(u"cannot create a database: "_s + why);
    const QByteArray conninfo = database.toUtf8();

    // Against raw libpq the database sets the pace: it has the last CPU, clients and servers
    // the others. One server against two: the database has the last four CPUs, each server
    // one of the two before them, the clients the rest. The database's backends, forked for
    // each run's connections, inherit its CPUs.
    const QList<int> cpus = Bench::allowedCpus();
    if (cpus.size() < 8)
        throw Bench::Failure(u"fewer than 8 CPUs"_s);
    const int n = int(cpus.size());
    const QList<int> paceCpus = cpus.mid(n - 1), rest = cpus.mid(0, n - 1);
    const QList<int> roomCpus = cpus.mid(n - 4), pinnedClientCpus = cpus.mid(0, n - 6);
    const qint64 postmaster = postmasterPid(*cluster);
    struct Unpin {
        qint64 pid;
        ~Unpin() { Bench::pinRunningProcess(pid, {}); }
    } unpin{postmaster};

    Bench::AppServer first(rest), second(rest);
    first.start(database);
    second.start(database);
    Bench::AppServer pinnedFirst(cpus.at(n - 5)), pinnedSecond(cpus.at(n - 6));
    pinnedFirst.start(database);
    pinnedSecond.start(database);

    Series raw, servers, one, two;
    QList<double> ratio, p50Ratio, scaling;
    for (int round = 0; round < rounds; ++round) {
        Bench::pinRunningProcess(postmaster, paceCpus);
        const Run r = runClients(postmaster, rest,
                                 [&](int) { return std::make_unique<RawClient>(conninfo); });
        const Run s = runClients(postmaster, rest, [&](int c) {
            return std::make_unique<ServerClient>(c % 2 ? second.port() : first.port());
        });
        Bench::pinRunningProcess(postmaster, roomCpus);
        const Run o = runClients(postmaster, pinnedClientCpus, [&](int) {
            return std::make_unique<ServerClient>(pinnedFirst.port());
        });
        const Run t = runClients(postmaster, pinnedClientCpus, [&](int c) {
            return std::make_unique<ServerClient>(c % 2 ? pinnedSecond.port() : pinnedFirst.port());
        });
        raw.add(r);
        servers.add(s);
        one.add(o);
        two.add(t);
        ratio << s.callsPerSecond / r.callsPerSecond;
        p50Ratio << s.p50Us / r.p50Us;
        scaling << t.callsPerSecond / o.callsPerSecond;
    }
    Bench::print(u"  %1 clients, %2 ms of trivial calls each run, %3 alternating rounds:"_s
                     .arg(clients)
                     .arg(callTime.count())
                     .arg(rounds));
    Bench::print(raw.line(u"database on 1 CPU, raw libpq (PQexec)"_s));
    Bench::print(servers.line(u"database on 1 CPU, two wms-appserver"_s));
    Bench::print(one.line(u"database on 4 CPUs, one wms-appserver on one core"_s));
    Bench::print(two.line(u"database on 4 CPUs, two wms-appserver on a core each"_s));
    Bench::print(u"  two servers / raw libpq: calls/s %1x (at least 0.8x), p50 %2x; two servers / one, "
                 "a core each: calls/s %3x (at least 1.6x)"_s.arg(Bench::median(ratio), 0, 'f', 2)
                     .arg(Bench::median(p50Ratio), 0, 'f', 2)
                     .arg(Bench::median(scaling), 0, 'f', 2));
    Bench::target(u"raw libpq calls/s / two servers' calls/s"_s, 1.0 / Bench::median(ratio), 1.0 / 0.8);
    Bench::target(u"two servers' p50 / raw libpq p50"_s, Bench::median(p50Ratio), 1.5);
    Bench::target(u"one server's calls/s / two servers' calls/s, a core each"_s,
                  1.0 / Bench::median(scaling), 1.0 / 1.6);
    Bench::target(u"failed calls"_s, double(raw.failures + servers.failures + one.failures + two.failures), 0);
}
