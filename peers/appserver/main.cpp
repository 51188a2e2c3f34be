#include "peers/appserver/AppServerOptions.h"
#include "peers/appserver/DemoDatabase.h"
#include "peers/appserver/QvWMSService.h"
#include "peers/appserver/ServerLog.h"
#include "peers/appserver/ShutdownSignals.h"
#include "rpc/RpcServer.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    AppServerOptions options;
    QString error;
    if (!AppServerOptions::parse(app.arguments(), options, &error)) {
        ServerLog::line(error);
        return 2;
    }
    ServerLog::setTracing(options.trace);

    if (options.demo && !QFileInfo::exists(options.database)) {
        const int goods = options.goods < 0 ? DemoDatabase::defaultGoods : options.goods;
        if (!DemoDatabase::create(options.database, goods, &error)) {
            ServerLog::line(u"cannot create the demo database %1: %2"_s.arg(options.database, error));
            return 1;
        }
        ServerLog::line(u"created the demo database %1 with %2 goods"_s.arg(options.database).arg(goods));
    } else if (!QFileInfo::exists(options.database)) {
        // Still serve: every call answers that the database cannot be opened, as the real
        // server does while its database is down.
        ServerLog::line(u"the database %1 does not exist"_s.arg(options.database));
    }

    RpcServer server;
    const QString database = options.database;
    server.registerObject(QvWMSService::serverName, QvWMSService::guid,
                          [database] { return std::make_unique<QvWMSService>(database); });
    server.setCallObserver([](const QString &method, const QVariant &result, qint64 micros) {
        ServerLog::line(u"%1 -> %2 in %3 ms"_s.arg(method, result.toString())
                            .arg(double(micros) / 1000.0, 0, 'f', 3));
    });
    if (!server.listen(options.bind, options.port)) {
        ServerLog::line(u"cannot listen on %1:%2: %3"_s.arg(options.bind.toString())
                            .arg(options.port)
                            .arg(server.errorString()));
        return 1;
    }

    ShutdownSignals signals;
    QObject::connect(&signals, &ShutdownSignals::requested, &app, [&server] {
        server.close();
        QCoreApplication::quit();
    });

    std::printf("listening on %s:%u\n", qPrintable(options.bind.toString()), unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
