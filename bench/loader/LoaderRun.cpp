// wms-bench-loader: the shell's real base-data loader, run once for wms-bench's "loader"
// benchmark, in a process of its own because the loader is a widget and wms-bench is not.
//   wms-bench-loader --tables          the cache tables, one a line
//   wms-bench-loader PORT FOLDER       loads into FOLDER/CacheData from 127.0.0.1:PORT and
//                                      prints "ms longest-stall-ms stall-table quiet-tables files"
#include "common/AccountSetFields.h"
#include "data/DataSet.h"
#include "platform/AppDir.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Dialogs.h"
#include "wmsclient/cache/CacheTables.h"
#include "wmsclient/cache/CacheTimer.h"
#include "wmsclient/cachewindows/LoaderStep.h"
#include "wmsclient/cachewindows/LoginDengDaiUnit.h"
#include "wmsclient/serverlink/WMSDMServer.h"
#include "wmsclient/session/Session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void writeDataDat(int port)
{
    TDataSet table;
    table.SetFieldDefs(accountSetFields());
    table.Open();
    table.Append();
    table.FieldByName(u"State"_s).SetValue(activeAccountMark());
    table.FieldByName(u"SocketServerIP"_s).SetValue(u"127.0.0.1"_s);
    table.FieldByName(u"SocketPort"_s).SetValue(qint64(port));
    table.Post();
    table.SaveToFile(AppDir::filePath(u"Data.dat"_s));
}

// How the event loop kept up: a probe timer measures the longest time it did not turn, and
// an event posted as each table starts must have run before the next one starts.
struct Responsiveness {
    QElapsedTimer clock;
    qint64 lastTurn = 0;
    qint64 longest = 0;
    QString current = u"(first tick)"_s;
    QString longestAt;
    bool posted = false;
    bool pending = false;
    int quietTables = 0; // tables after which no posted event had run

    void turn()
    {
        const qint64 now = clock.nsecsElapsed();
        if (now - lastTurn > longest) {
            longest = now - lastTurn;
            longestAt = current;
        }
        lastTurn = now;
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == u"--tables"_s) {
        const TLoceBaseFrm base;
        for (const QString &table : base.TableNames())
            std::printf("%s\n", table.toUtf8().constData());
        return 0;
    }
    if (args.size() != 2)
        return 2;

    AppDir::setOverride(args[1]);
    QDir(args[1]).mkpath(u"CacheData"_s);
    writeDataDat(args[0].toInt());
    QStringList dialogs;
    Dialogs::setHook([&](const DialogCall &call) {
        dialogs << call.text;
        return int(mrOk);
    });
    if (!TWMSDMSERVER::ensure()->SocketServer->Connected()) {
        std::fprintf(stderr, "no link: %s\n", dialogs.join(u' ').toUtf8().constData());
        return 1;
    }
    SysInfo.OpID = u"admin"_s;
    LoadSpList = true;
    CacheTimer::setInterval(1);

    Responsiveness ui;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] { ui.turn(); });
    LoginDDFrm = new TLoginDDFrm(nullptr);
    QObject::connect(LoginDDFrm, &TLoginDDFrm::TableStarted, [&](const QString &name) {
        if (ui.pending && !ui.posted)
            ++ui.quietTables;
        ui.current = name;
        ui.pending = true;
        ui.posted = false;
        QTimer::singleShot(0, [&] {
            ui.posted = true;
            ui.turn();
        });
    });

    ui.clock.start();
    probe.start();
    const bool ok = RunLoaderStep();
    const double ms = double(ui.clock.nsecsElapsed()) / 1e6;
    probe.stop();
    DestroyLoaderForm();

    // The packet files; the versions beside them are not counted.
    const qsizetype files =
        QDir(args[1] + u"/CacheData"_s).entryList({u"*.dat"_s}, QDir::Files).size();
    std::printf("%.1f %.1f %s %d %lld\n", ms, double(ui.longest) / 1e6,
                ui.longestAt.toUtf8().constData(), ui.quietTables, qint64(files));
    return ok ? 0 : 1;
}
