// wms-bench-refresh: the cache refresh of the shell in a process of its own, timed inside
// it with the connection already open.
//   PORT FOLDER TABLE copy     the whole table copied: "ms rows"
//   PORT FOLDER TABLE refresh  brought up to date by change: "ms outcome rows"
//   PORT FOLDER TABLE read     the cache file read as its readers read it: "ms rows"
//   PORT FOLDER TABLE watch MSGPORT
//       keeps the cache of all tables fresh as the shell's background refresh does: primes
//       it, prints "ready", then at every number the message server relays refreshes and
//       prints the monotonic clock (ns) once TABLE's file changed; ends with its input.
#include "data/DataPacket.h"
#include "msgclient/MessageFrame.h"
#include "rpc/SocketConnection.h"
#include "wmsclient/cache/CacheRefresh.h"
#include "wmsclient/cache/CacheSource.h"
#include "wmsclient/cache/CacheTables.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

qint64 rowsIn(const QString &file)
{
    FieldDefs fields;
    qsizetype rows = 0;
    PacketFile::read(file, &fields, &rows);
    return rows;
}

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int watch(CacheSource &source, const QString &folder, const QString &table, quint16 msgPort)
{
    const TLoceBaseFrm base;
    const auto refreshAll = [&] {
        const ChangeState state = ChangeState::read(source);
        bool changed = false;
        for (const QString &name : base.TableNames())
            if (RefreshCacheTable(source, state, folder, name) != CacheRefreshed::Unchanged &&
                name == table)
                changed = true;
        return changed;
    };
    refreshAll();
    QTcpSocket relay;
    relay.connectToHost(u"127.0.0.1"_s, msgPort);
    if (!relay.waitForConnected(10000))
        return 1;
    MessageFrame::Reader frames;
    QObject::connect(&relay, &QTcpSocket::readyRead, [&] {
        frames.append(relay.readAll());
        QByteArray payload;
        bool any = false;
        while (frames.next(payload))
            any = true;
        if (any && refreshAll()) {
            std::printf("%lld\n", monotonicNs());
            std::fflush(stdout);
        }
    });
    QObject::connect(&relay, &QTcpSocket::disconnected, [] { QCoreApplication::exit(1); });
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
    std::puts("ready");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5)
        return 2;
    TSocketConnection link;
    OpenOwnLink(link, u"127.0.0.1"_s, args[1].toInt());
    OwnLinkSource source(link);
    const QString folder = args[2];
    const QString table = args[3];
    const QString file = folder + table + u".dat"_s;
    if (args[4] == u"watch"_s)
        return watch(source, folder, table, quint16(args.value(5).toUInt()));

    QElapsedTimer timer;
    timer.start();
    if (args[4] == u"read"_s) {
        const qint64 rows = rowsIn(file);
        std::printf("%.2f %lld\n", double(timer.nsecsElapsed()) / 1e6, rows);
        return 0;
    }
    if (args[4] == u"copy"_s) {
        CopyCacheTable(source, folder, table);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        std::printf("%.2f %lld\n", ms, rowsIn(file));
        return 0;
    }
    const ChangeState state = ChangeState::read(source);
    const CacheRefreshed outcome = RefreshCacheTable(source, state, folder, table);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    std::printf("%.2f %d %lld\n", ms, int(outcome), rowsIn(file));
    return 0;
}
