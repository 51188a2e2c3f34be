// The whole base-data loader (29 tables and both permission lists, CD_SpList at 200,000
// rows) against the sqlite3 shell exporting the same 29 tables to files from the same
// database; and whether the event loop turned between every two tables.
#include "bench/Bench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

constexpr int goods = 200000;
constexpr int rounds = 3; // alternating; the best of each counts

QString loaderProgram() { return QCoreApplication::applicationDirPath() + u"/wms-bench-loader"_s; }

QByteArray runLoaderProgram(const QStringList &args)
{
    QProcess loader;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the loader's window run on a machine without a display.
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    loader.setProcessEnvironment(env);
    loader.start(loaderProgram(), args);
    if (!loader.waitForFinished(600000) || loader.exitStatus() != QProcess::NormalExit
        || loader.exitCode() != 0)
        throw Bench::Failure(u"wms-bench-loader failed: "_s
                             + QString::fromUtf8(loader.readAllStandardError()));
    return loader.readAllStandardOutput();
}

struct LoaderRun {
    double ms = 0;
    double stallMs = 0;
    QString stallTable;
    int quietTables = 0;
    int files = 0;
};

// One loader run against the server on this port, writing into the folder. The program answers
// with five figures separated by spaces, in the order of LoaderRun's fields, so a change to either
// order must be made in both places.
LoaderRun runLoader(int port, const QString &folder)
{
    const QList<QByteArray> f = runLoaderProgram({QString::number(port), folder}).trimmed().split(' ');
    if (f.size() != 5)
        throw Bench::Failure(u"wms-bench-loader gave no figures"_s);
    return {f[0].toDouble(), f[1].toDouble(), QString::fromUtf8(f[2]), f[3].toInt(), f[4].toInt()};
}

// Exports the tables through one sqlite3 process fed by a script on its standard input. The folder
// must be new for each call, because the check at the end counts every file in it.
double runShellExport(const QString &database, const QStringList &tables, const QString &folder)
{
    QDir().mkpath(folder);
    QByteArray script;
    // .once sends only the next statement's output to the file, so each select needs its own.
    for (const QString &table : tables)
        script += ".once '" + (folder + u'/' + table + u".txt"_s).toUtf8() + "'\nselect * from \""
                  + table.toUtf8() + "\";\n";
    QProcess shell;
    QElapsedTimer timer;
    // Started before the process, so the time includes the shell's start and exit, but not
    // building the script.
    timer.start();
    shell.start(u"sqlite3"_s, {u"-batch"_s, database});
    shell.write(script);
    // The shell reads commands until its input ends; without this it would wait for more and the
    // call below would time out.
    shell.closeWriteChannel();
    if (!shell.waitForFinished(600000) || shell.exitCode() != 0)
        throw Bench::Failure(u"sqlite3 failed: "_s + QString::fromUtf8(shell.readAllStandardError()));
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (QDir(folder).entryList(QDir::Files).size() != tables.size())
        throw Bench::Failure(u"sqlite3 did not write every table"_s);
    return ms;
}

} // namespace

BENCH(loader)
{
    // The table list comes from the loader program itself, so both sides export the same tables.
    const QStringList tables = QString::fromUtf8(runLoaderProgram({u"--tables"_s}))
                                   .split(u'\n', Qt::SkipEmptyParts);
    QTemporaryDir dir;
    const QString database = dir.filePath(u"wms.db"_s);
    Bench::AppServer server;
    server.start(database, {u"--goods"_s, QString::number(goods)});

    LoaderRun best;
    // Starts far above any real time, so that the first round replaces it.
    best.ms = 1e12;
    double shellMs = 1e12;
    int quietTables = 0;
    for (int round = 0; round < rounds; ++round) {
        const LoaderRun run = runLoader(server.port(), dir.filePath(u"client%1"_s.arg(round)));
        // One file for each table and one for each of the two permission lists: 29 tables make 31
        // files. A loader that skipped some would otherwise look fast.
        if (run.files != tables.size() + 2)
            throw Bench::Failure(u"the loader wrote %1 files, not %2"_s.arg(run.files).arg(tables.size() + 2));
        // The worst round counts here, unlike the times: a single round in which the event loop
        // did not turn is enough to miss the target.
        quietTables = qMax(quietTables, run.quietTables);
        // The whole run is kept, so the stall printed below belongs to the fastest round and is
        // not the longest of all rounds.
        if (run.ms < best.ms)
            best = run;
        // The shell runs right after the loader in each round, so a drift in the machine's load
        // touches both. The two best times may still come from different rounds.
        shellMs = qMin(shellMs, runShellExport(database, tables, dir.filePath(u"shell%1"_s.arg(round))));
    }
    Bench::print(u"  loader: %1 tables + 2 permission lists, %2 goods: %3 ms (from enabling the "
                 "timer to the window's close, connection open); sqlite3 -batch exporting the "
                 "%1 tables to files: %4 ms (whole process, wall clock); best of %5 alternating "
                 "rounds"_s.arg(tables.size())
                     .arg(goods)
                     .arg(best.ms, 0, 'f', 1)
                     .arg(shellMs, 0, 'f', 1)
                     .arg(rounds));
    Bench::print(u"  user interface: longest time without an event-loop turn %1 ms (inside the "
                 "call for %2); tables after which no queued event had run: %3"_s
                     .arg(best.stallMs, 0, 'f', 1)
                     .arg(best.stallTable)
                     .arg(quietTables));
    Bench::target(u"loader time / sqlite3 time"_s, best.ms / shellMs, 1.5);
    // With a limit of 0, one such table is already a miss.
    Bench::target(u"tables without an event-loop turn before the next"_s, quietTables, 0);
}
