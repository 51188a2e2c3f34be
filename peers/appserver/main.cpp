/*
 * Starts the server program and runs it until a signal stops it. Options are parsed, the back end
 * is made and its role checked, the demo data and the change tracking are prepared, and then the
 * RPC server gets its limits, objects and TLS before it listens. A wrong option ends the program
 * with 2 and most failed steps with 1, while failed change tracking is only logged. From then on
 * the event loop drives the hourly pruning and the signal handlers.
 */
#include "peers/appserver/AppServerOptions.h"
#include "peers/appserver/ServerLog.h"
#include "peers/appserver/ShutdownSignals.h"
#include "peers/appserver/backend/Database.h"
#include "peers/appserver/changes/ChangeAnnouncer.h"
#include "peers/appserver/demo/DemoDatabase.h"
#include "peers/appserver/service/QvSoftWareUpdateServer.h"
#include "peers/appserver/service/QvWMSService.h"
#include "rpc/RpcServer.h"
#include "rpc/ServerSocket.h"
#include "rpc/tls/TlsContext.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <malloc.h>

using namespace Qt::StringLiterals;

// The order of the locals matters at the end too: they are destroyed in reverse, so the server
// with its factories goes before the back end, and the back end before the announcer that its
// watcher calls.
int main(int argc, char **argv)
{
    // Every result packet starts in a buffer of a size glibc would map and unmap for each
    // call; served from the heap instead, a small call costs no system calls for memory.
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    // Up to 16 MiB of free memory at the top of the heap stays with the process; with a low limit,
    // freeing a large packet would hand it back and the next one would fetch it again.
    mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);

    QCoreApplication app(argc, argv);
    AppServerOptions options;
    QString error;
    if (!AppServerOptions::parse(app.arguments(), options, &error)) {
        ServerLog::line(error);
        return 2;
    }
    if (options.help) {
        std::printf("%s\n", qPrintable(AppServerOptions::usage()));
        return 0;
    }
    ServerLog::setTracing(options.trace);

    // Before the back end, which calls it from its threads until it ends.
    std::unique_ptr<ChangeAnnouncer> announcer;
    if (!options.messageHost.isEmpty())
        announcer = std::make_unique<ChangeAnnouncer>(options.messageHost, options.messagePort);
    const std::shared_ptr<Backend> backend =
        Backend::forDatabase(options.database, options.statementTimeout, options.allowSuperuser);
    // Asked before anything is written to the database; an empty answer lets the start go on.
    if (const QString reach = backend->roleReachOfServerFiles(); !reach.isEmpty()) {
        if (!options.allowSuperuser) {
            ServerLog::line(u"refusing to serve %1: its role is %2, whose rights a client's "
                            "statement could use to run programs and read or write files on the "
                            "database server; connect as a role that owns its database and nothing "
                            "more (or start with --allow-superuser)"_s.arg(backend->name(), reach));
            return 1;
        }
        ServerLog::line(u"warning: --allow-superuser: the role of %1 is %2; a client's statement "
                        "can run programs and read or write files on the database server"_s
                            .arg(backend->name(), reach));
    }
    if (options.demo) {
        // A negative count takes the default: -1 becomes 240, while 0 is kept and asks for no
        // goods.
        const int goods = options.goods < 0 ? DemoDatabase::defaultGoods : options.goods;
        bool created = false;
        QStringList upgraded;
        if (!backend->prepareDemo(goods, &created, &upgraded, &error)) {
            ServerLog::line(
                u"cannot create the demo database %1: %2"_s.arg(backend->name(), error));
            return 1;
        }
        if (created)
            ServerLog::line(
                u"created the demo database %1 with %2 goods"_s.arg(backend->name()).arg(goods));
        if (!upgraded.isEmpty())
            ServerLog::line(u"brought the demo database %1 up to this build: added %2"_s.arg(
                backend->name(), upgraded.join(u", "_s)));
    } else {
        // Still serve: every call answers that the database cannot be opened, as the real
        // server does while its database is down.
        backend->reportMissing();
    }

    // Tables of older databases get their tracking here too; without it the server still
    // serves, and clients copy their caches whole.
    if (!backend->prepareChangeTracking(options.changeRetentionDays, &error))
        ServerLog::line(u"cannot track the changes of %1: %2"_s.arg(backend->name(), error));
    // Fires first an hour from now, in the event loop on this thread. The lambda refers to locals
    // of main, which stay alive until app.exec() has returned.
    QTimer pruning;
    pruning.setInterval(std::chrono::hours(1));
    QObject::connect(&pruning, &QTimer::timeout, [&] {
        QString why;
        if (!backend->pruneChanges(options.changeRetentionDays, &why))
            ServerLog::line(u"cannot forget old changes of %1: %2"_s.arg(backend->name(), why));
    });
    pruning.start();
    // Without a message host there is no announcer and so nothing to call, and the changes are not
    // watched at all.
    if (announcer)
        backend->watchChanges([a = announcer.get()] { a->announce(); });

    // Every idle client holds a descriptor: run out of them as late as the system allows.
    ServerSocket::raiseDescriptorLimit();
    RpcServer server;
    RpcServer::Limits limits;
    limits.maxConnections = options.maxConnections;
    server.setLimits(limits);
    // Each call of the factory connects anew, so no two service objects share a Database.
    server.registerObject(QvWMSService::serverName, QvWMSService::guid,
                          [backend] { return std::make_unique<QvWMSService>(backend->connect()); });
    const UpdateOffers offers(options.updateConfig, options.updateVersion);
    server.registerObject(QvSoftWareUpdateServer::serverName, QvSoftWareUpdateServer::guid,
                          [offers] { return std::make_unique<QvSoftWareUpdateServer>(offers); });
    server.setCallObserver(ServerLog::call);
    const TlsServerFiles tlsFiles{options.tlsCert, options.tlsKey, options.tlsCa, options.tlsCrl};
    if (!tlsFiles.certificate.isEmpty()) {
        // A certificate that was asked for and does not load ends the start; going on would listen
        // without the TLS the options call for.
        const auto context = TlsServerContext::load(tlsFiles, &error);
        if (!context) {
            ServerLog::line(error);
            return 1;
        }
        server.setTls(context);
    }
    server.setPlainFromNetwork(options.allowPlain);
    if (options.allowPlain)
        ServerLog::line(u"warning: --allow-plain: plain connections from other machines are served; "
                        "anyone on their network can read and change what they send"_s);
    // Comes after the limits, objects and TLS are set, so the first client already meets them all.
    if (!server.listen(options.bind, options.port)) {
        ServerLog::line(u"cannot listen on %1:%2: %3"_s.arg(options.bind.toString())
                            .arg(options.port)
                            .arg(server.errorString()));
        return 1;
    }

    ServerLog::line(u"serving at most %1 connections at once"_s.arg(server.connectionCap()));

    ShutdownSignals signals;
    QObject::connect(&signals, &ShutdownSignals::requested, &app, [&server] {
        server.close();
        QCoreApplication::quit();
    });
    QObject::connect(&signals, &ShutdownSignals::reloadRequested, &app, [&server, tlsFiles] {
        // With no certificate the server was started without TLS, and a reload has nothing to
        // read.
        if (tlsFiles.certificate.isEmpty())
            return;
        QString why;
        // A list that does not load leaves the one in force: the server never serves unchecked.
        if (const auto context = TlsServerContext::load(tlsFiles, &why)) {
            server.setTls(context);
            ServerLog::line(u"read the TLS files again"_s);
        } else {
            ServerLog::line(u"kept the TLS files in force: %1"_s.arg(why));
        }
    });

    std::printf("listening on %s:%u\n", qPrintable(options.bind.toString()),
                unsigned(server.port()));
    // Into a pipe or a file stdout is fully buffered, and a program waiting for this line would
    // not see it while the event loop runs.
    std::fflush(stdout);
    return app.exec();
}
