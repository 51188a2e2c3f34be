#include "peers/appserver/AppServerOptions.h"
#include "peers/appserver/DemoDatabase.h"
#include "peers/appserver/QvSoftWareUpdateServer.h"
#include "peers/appserver/QvWMSService.h"
#include "peers/appserver/ServerLog.h"
#include "peers/appserver/ShutdownSignals.h"
#include "rpc/RpcServer.h"
#include "rpc/ServerSocket.h"

#include <QCoreApplication>
#include <QFileInfo>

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

    if (options.demo && !QFileInfo::exists(options.database)) {
        const int goods = options.goods < 0 ? DemoDatabase::defaultGoods : options.goods;
        if (!DemoDatabase::create(options.database, goods, &error)) {
            ServerLog::line(
                u"cannot create the demo database %1: %2"_s.arg(options.database, error));
            return 1;
        }
        ServerLog::line(
            u"created the demo database %1 with %2 goods"_s.arg(options.database).arg(goods));
    } else if (!QFileInfo::exists(options.database)) {
        // Still serve: every call answers that the database cannot be opened, as the real
        // server does while its database is down.
        ServerLog::line(u"the database %1 does not exist"_s.arg(options.database));
    }

    // Every idle client holds a descriptor: run out of them as late as the system allows.
    ServerSocket::raiseDescriptorLimit();
    RpcServer server;
    RpcServer::Limits limits;
    limits.maxConnections = options.maxConnections;
    server.setLimits(limits);
    const QString database = options.database;
    server.registerObject(QvWMSService::serverName, QvWMSService::guid,
                          [database] { return std::make_unique<QvWMSService>(database); });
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
