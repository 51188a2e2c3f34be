// selectall: the cache copy of CD_SpList (SelectData, the packet written to its file as the
// pieces arrive, as CopyCacheTable does) for 200,000 goods, against the sqlite3 shell writing
// the same rows to a file and against the floor: SQLite's own scan of the table through its
// API plus writing the same bytes, measured in the same run. selectall_large: the same copy
// of 5,000,000 goods, for the memory of both sides whatever the row count.
#include "bench/Bench.h"

#include "data/DataPacket.h"
#include "data/PacketParser.h"
#include "peers/appserver/sqlite/SqliteDb.h"
#include "rpc/SocketConnection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int rounds = 5; // alternating; the median of each counts
const QString selectAll = u"Select * from CD_SpList"_s;

struct ClientRun {
    double ms = 0;
    qint64 idleKb = 0; // resident size with the connection open, before the call
    qint64 peakKb = 0; // the whole process's peak resident size during the copy
    qint64 rows = 0;
};

ClientRun runClient(int port, const QString &file)
{
    const QList<QByteArray> figures =
        Bench::runChild(u"selectall_client"_s, {QString::number(port), file}).trimmed().split(' ');
    if (figures.size() != 4)
        throw Bench::Failure(u"the client child gave no figures"_s);
    return {figures[0].toDouble(), figures[1].toLongLong(), figures[2].toLongLong(), figures[3].toLongLong()};
}

double runShell(const QString &database, const QString &file)
{
    QProcess shell;
    shell.setStandardOutputFile(file);
    QElapsedTimer timer;
    timer.start();
    shell.start(u"sqlite3"_s, {u"-batch"_s, database, selectAll});
    if (!shell.waitForFinished(600000) || shell.exitCode() != 0)
        throw Bench::Failure(u"sqlite3 failed: "_s + QString::fromUtf8(shell.readAllStandardError()));
    return double(timer.nsecsElapsed()) / 1e6;
}

// The floor: every value of the table read through SQLite's API, the file opened by the
// server's own code (no mutex, memory-mapped), then the packet's bytes written to a file in
// pieces of 1 MiB.
double runFloor(const QString &database, const QByteArray &packetFile, const QString &out)
{
    QElapsedTimer timer;
    timer.start();
    SqliteDb db;
    QString why;
    if (!db.open(database, false, &why))
        throw Bench::Failure(u"the floor cannot open the database: "_s + why);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db.handle(), selectAll.toUtf8().constData(), -1, &stmt, nullptr);
    quint64 touched = 0;
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            sqlite3_value *value = sqlite3_column_value(stmt, c);
            switch (sqlite3_value_type(value)) {
            case SQLITE_TEXT:
                touched += *sqlite3_value_text(value) + quint64(sqlite3_value_bytes(value));
                break;
            case SQLITE_INTEGER:
                touched += quint64(sqlite3_value_int64(value));
                break;
            case SQLITE_FLOAT:
                touched += quint64(sqlite3_value_double(value));
                break;
            default:
                ++touched;
            }
        }
    }
    sqlite3_finalize(stmt);
    db.close();
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly))
        throw Bench::Failure(u"the floor cannot write its file"_s);
    constexpr qsizetype piece = 1024 * 1024;
    for (qsizetype at = 0; at < packetFile.size(); at += piece)
        file.write(packetFile.constData() + at, qMin(piece, packetFile.size() - at));
    file.close();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (touched == 0)
        throw Bench::Failure(u"the floor read nothing"_s);
    return ms;
}


struct Figures {
    double clientMs = 0;
    double shellMs = 0;
    double floorMs = 0;
    qint64 clientIdleKb = 0;
    qint64 clientPeakKb = 0;
    qint64 serverIdleKb = 0;
    qint64 serverPeakKb = 0;
    qint64 fileSize = 0;
};

Figures measure(int goods, int runs, bool compare)
{
    QTemporaryDir dir;
    const QString database = dir.filePath(u"wms.db"_s);
    Bench::AppServer server;
    QElapsedTimer created;
    created.start();
    server.start(database, {u"--goods"_s, QString::number(goods)});
    Bench::print(u"  demo database with %1 goods created and served in %2 s"_s.arg(goods).arg(
        double(created.elapsed()) / 1000.0, 0, 'f', 2));

    const QString packetFile = dir.filePath(u"CD_SpList.dat"_s);
    const QString shellFile = dir.filePath(u"CD_SpList.txt"_s);
    const QString floorFile = dir.filePath(u"floor.bin"_s);
    QList<double> client, shell, floors, clientIdle, clientPeak, serverIdle, serverPeak;
    for (int round = 0; round < runs; ++round) {
        const qint64 idle = Bench::statusKb("VmRSS:", server.pid());
        Bench::resetPeak(server.pid());
        const ClientRun run = runClient(server.port(), packetFile);
        serverPeak.append(double(Bench::statusKb("VmHWM:", server.pid())));
        serverIdle.append(double(idle));
        if (run.rows != goods)
            throw Bench::Failure(u"the saved file holds %1 rows, not %2"_s.arg(run.rows).arg(goods));
        client.append(run.ms);
        clientIdle.append(double(run.idleKb));
        clientPeak.append(double(run.peakKb));
        if (compare) {
            shell.append(runShell(database, shellFile));
            QFile saved(packetFile);
            saved.open(QIODevice::ReadOnly);
            floors.append(runFloor(database, saved.readAll(), floorFile));
        }
    }
    Figures f;
    f.clientMs = Bench::median(client);
    f.shellMs = Bench::median(shell);
    f.floorMs = Bench::median(floors);
    f.clientIdleKb = qint64(Bench::median(clientIdle));
    f.clientPeakKb = qint64(Bench::median(clientPeak));
    f.serverIdleKb = qint64(Bench::median(serverIdle));
    f.serverPeakKb = qint64(Bench::median(serverPeak));
    f.fileSize = QFileInfo(packetFile).size();
    Bench::print(u"  cache copy (SelectData, the packet written to its file as it arrives, timed inside "
                 "the client process with the connection open): %1 ms; median of %2 runs"_s
                     .arg(f.clientMs, 0, 'f', 1)
                     .arg(runs));
    Bench::print(u"  file written: %1 MB packet file"_s.arg(double(f.fileSize) / 1048576.0, 0, 'f', 1));
    Bench::print(u"  memory, whole process (VmHWM, peak reset before the copy): client %1 MB at its peak, %2 MB "
                 "idle; server %3 MB at its peak, %4 MB idle"_s
                     .arg(double(f.clientPeakKb) / 1024.0, 0, 'f', 1)
                     .arg(double(f.clientIdleKb) / 1024.0, 0, 'f', 1)
                     .arg(double(f.serverPeakKb) / 1024.0, 0, 'f', 1)
                     .arg(double(f.serverIdleKb) / 1024.0, 0, 'f', 1));
    return f;
}

void memoryTargets(const Figures &f)
{
    Bench::target(u"client peak above idle, MiB"_s, double(f.clientPeakKb - f.clientIdleKb) / 1024.0, 64);
    Bench::target(u"server peak above idle, MiB"_s, double(f.serverPeakKb - f.serverIdleKb) / 1024.0, 64);
}

} // namespace

// The client side in a process of its own, so that its memory is its own: connects, then
// copies the table into the file as CopyCacheTable does, each piece checked before it is
// written and the packet as a whole before the file replaces the old one. Prints
// "ms idle-KiB peak-KiB rows".
BENCH_CHILD(selectall_client)
{
    TSocketConnection link;
    link.Address = u"127.0.0.1"_s;
    link.Port = args.value(0).toInt();
    link.ServerName = u"QvWMSServer.QvWMSService"_s;
    link.ServerGUID = u"{383E558D-664F-8514-20FD-E46BD1ED997B}"_s;
    link.Open();
    const QString fileName = args.value(1);

    const qint64 idle = Bench::statusKb("VmRSS:");
    Bench::resetPeak();
    QElapsedTimer timer;
    timer.start();
    {
        PacketFile::Writer file(fileName);
        PacketChecker check(u"the data packet"_s);
        Wire::CallbackSink sink([&](QByteArrayView bytes) {
            check.add(bytes);
            file.append(bytes);
        });
        QVariantList callArgs{selectAll, QVariant()};
        int sunk = -1;
        if (link.Call(u"SelectData"_s, callArgs, &sink, &sunk).toLongLong() != 0)
            return 1;
        if (sunk == 1) {
            check.finish();
        } else {
            DataPacket::decodeFields(callArgs.value(1).toByteArray());
            file.append(callArgs.value(1).toByteArray());
        }
        file.commit();
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const qint64 peak = Bench::statusKb("VmHWM:");

    FieldDefs fields;
    qsizetype rows = 0;
    PacketFile::read(fileName, &fields, &rows);
    std::printf("%.1f %lld %lld %lld\n", ms, qint64(idle), qint64(peak), qint64(rows));
    return 0;
}

BENCH(selectall)
{
    const Figures f = measure(200000, rounds, true);
    Bench::print(u"  sqlite3 -batch to a file: %1 ms (whole process, wall clock); floor (SQLite API scan "
                 "%2 + writing the same bytes): %3 ms; medians of the same alternating runs"_s
                     .arg(f.shellMs, 0, 'f', 1)
                     .arg(u"of every value"_s)
                     .arg(f.floorMs, 0, 'f', 1));
    Bench::target(u"cache copy / sqlite3 export"_s, f.clientMs / f.shellMs, 1.0);
    Bench::target(u"cache copy / floor"_s, f.clientMs / f.floorMs, 2.0);
    memoryTargets(f);
}

BENCH(selectall_large)
{
    // A tenth of the rows first: time linear in rows means the same time per row.
    const Figures tenth = measure(500000, 1, false);
    const Figures f = measure(5000000, 1, false);
    const double perRowTenth = tenth.clientMs / 500000.0;
    const double perRow = f.clientMs / 5000000.0;
    Bench::print(u"  time per row: %1 us at 500,000 goods, %2 us at 5,000,000"_s.arg(perRowTenth * 1000.0, 0, 'f', 3)
                     .arg(perRow * 1000.0, 0, 'f', 3));
    Bench::target(u"time per row at 5,000,000 / at 500,000"_s, perRow / perRowTenth, 1.25);
    memoryTargets(f);
}
