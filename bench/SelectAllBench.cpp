// (b) SelectData("Select * from CD_SpList") of 200,000 rows into a data set, saved to a file,
// against the sqlite3 shell writing the same rows to a file; and the client's peak memory
// against the size of the file it wrote.
#include "bench/Bench.h"

#include "data/DataPacket.h"
#include "data/DataSet.h"
#include "rpc/SocketConnection.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int goods = 200000;
constexpr int rounds = 3; // alternating; the best of each counts
const QString selectAll = u"Select * from CD_SpList"_s;

struct ClientRun {
    double ms = 0;
    double callMs = 0;    // of ms: the remote call, until the reply is decoded
    double setDataMs = 0; // the data set taking the packet
    double saveMs = 0;    // SaveToFile
    qint64 peakKb = 0; // growth of the peak resident size over the size before the call
    qint64 rows = 0;
};

ClientRun runClient(int port, const QString &file)
{
    const QList<QByteArray> figures =
        Bench::runChild(u"selectall_client"_s, {QString::number(port), file}).trimmed().split(' ');
    if (figures.size() != 6)
        throw Bench::Failure(u"the client child gave no figures"_s);
    return {figures[0].toDouble(), figures[1].toDouble(), figures[2].toDouble(),
            figures[3].toDouble(), figures[4].toLongLong(), figures[5].toLongLong()};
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

} // namespace

// The client side in a process of its own, so that its peak memory is its own: connects,
// then measures the call, the data set taking the packet and SaveToFile. Prints
// "ms call-ms setdata-ms save-ms peak-growth-KiB rows".
BENCH_CHILD(selectall_client)
{
    TSocketConnection link;
    link.Address = u"127.0.0.1"_s;
    link.Port = args.value(0).toInt();
    link.ServerName = u"QvWMSServer.QvWMSService"_s;
    link.ServerGUID = u"{383E558D-664F-8514-20FD-E46BD1ED997B}"_s;
    link.Open();
    const QString file = args.value(1);

    Bench::resetPeak();
    const qint64 before = Bench::statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    auto lap = [&timer, last = qint64(0)]() mutable {
        const qint64 now = timer.nsecsElapsed();
        return double(now - std::exchange(last, now)) / 1e6;
    };
    double callMs = 0;
    double setDataMs = 0;
    double saveMs = 0;
    {
        TDataSet temp;
        {
            // As RemoteSelectData does: the reply's arguments live until the data set has
            // taken the packet.
            QVariantList callArgs{selectAll, QVariant()};
            if (link.Call(u"SelectData"_s, callArgs).toLongLong() != 0)
                return 1;
            callMs = lap();
            temp.SetData(callArgs.value(1).toByteArray());
            setDataMs = lap();
        }
        temp.SaveToFile(file);
        saveMs = lap();
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const qint64 peak = Bench::statusKb("VmHWM:") - before;

    qsizetype rows = 0;
    DataPacket::decodeFields(PacketFile::read(file), &rows);
    std::printf("%.1f %.1f %.1f %.1f %lld %lld\n", ms, callMs, setDataMs, saveMs, qint64(peak),
                qint64(rows));
    return 0;
}

BENCH(selectall)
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
    ClientRun best;
    best.ms = 1e12;
    double shellMs = 1e12;
    for (int round = 0; round < rounds; ++round) {
        const ClientRun run = runClient(server.port(), packetFile);
        if (run.rows != goods)
            throw Bench::Failure(u"the saved file holds %1 rows, not %2"_s.arg(run.rows).arg(goods));
        if (run.ms < best.ms)
            best = run;
        shellMs = qMin(shellMs, runShell(database, shellFile));
    }
    const qint64 fileSize = QFileInfo(packetFile).size();
    Bench::print(u"  client: SelectData + SetData + SaveToFile %1 ms (timed inside the client "
                 "process, connection open); sqlite3 -batch to a file: %2 ms (whole process, "
                 "wall clock); best of %3 alternating rounds"_s.arg(best.ms, 0, 'f', 1)
                     .arg(shellMs, 0, 'f', 1)
                     .arg(rounds));
    Bench::print(u"  of the client's time: the call (server, transfer, reply decoded) %1 ms, "
                 "SetData %2 ms, SaveToFile %3 ms"_s.arg(best.callMs, 0, 'f', 1)
                     .arg(best.setDataMs, 0, 'f', 1)
                     .arg(best.saveMs, 0, 'f', 1));
    Bench::print(u"  file written: %1 MB packet file (sqlite3 text: %2 MB); client peak memory "
                 "growth %3 MB = VmHWM after the call minus VmRSS before it, with the peak reset "
                 "through /proc/self/clear_refs, in a child process of its own"_s
                     .arg(double(fileSize) / 1048576.0, 0, 'f', 1)
                     .arg(double(QFileInfo(shellFile).size()) / 1048576.0, 0, 'f', 1)
                     .arg(double(best.peakKb) / 1024.0, 0, 'f', 1));
    Bench::target(u"client time / sqlite3 time"_s, best.ms / shellMs, 1.5);
    Bench::target(u"client peak memory / file size"_s, double(best.peakKb) * 1024.0 / double(fileSize),
                  2.5);
}
