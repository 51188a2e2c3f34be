#include "peers/appserver/AppServerOptions.h"
#include "peers/appserver/ServerLog.h"
#include "peers/appserver/ShutdownSignals.h"
#include "peers/appserver/backend/Database.h"
#include "peers/appserver/demo/DemoDatabase.h"
#include "peers/appserver/service/QvSoftWareUpdateServer.h"
#include "peers/appserver/service/QvWMSService.h"
#include "rpc/RpcServer.h"
#include "rpc/ServerSocket.h"

#include <QCoreApplication>

#include <cstdio>
#include <malloc.h>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    // Every result packet starts in a buffer of a size glibc would map and unmap for each
    // call; served from the heap instead, a small call costs no system calls for memory.
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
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

    const std::shared_ptr<Backend> backend =
        Backend::forDatabase(options.database, options.statementTimeout);
    if (options.demo) {
        const int goods = options.goods < 0 ? DemoDatabase::defaultGoods : options.goods;
        bool created = false;
        if (!backend->prepareDemo(goods, &created, &error)) {
            ServerLog::line(
                u"cannot create the demo database %1: %2"_s.arg(backend->name(), error));
            return 1;
        }
        if (created)
            ServerLog::line(
                u"created the demo database %1 with %2 goods"_s.arg(backend->name()).arg(goods));
    } else {
        // Still serve: every call answers that the database cannot be opened, as the real
        // server does while its database is down.
        backend->reportMissing();
    }

    // Every idle client holds a descriptor: run out of them as late as the system allows.
    ServerSocket::raiseDescriptorLimit();
    RpcServer server;
    RpcServer::Limits limits;
    limits.maxConnections = options.maxConnections;
    server.setLimits(limits);
    server.registerObject(QvWMSService::serverName, QvWMSService::guid,
                          [backend] { return std::make_unique<QvWMSService>(backend->connect()); });
    const UpdateOffers offers(options.updateConfig, options.updateVersion);
    server.registerObject(QvSoftWareUpdateServer::serverName, QvSoftWareUpdateServer::guid,
                          [offers] { return std::make_unique<QvSoftWareUpdateServer>(offers); });
    server.setCallObserver(ServerLog::call);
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

    std::printf("listening on %s:%u\n", qPrintable(options.bind.toString()),
                unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
