#pragma once

#include "peers/appserver/changes/ChangeTracking.h"
#include "rpc/RpcServer.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

struct AppServerOptions {
    QString database;
    QHostAddress bind{QHostAddress::LocalHost};
    quint16 port = 211;
    bool demo = false;
    int goods = -1; // demo goods; -1 for the default count
    bool trace = false;
    QString updateVersion; // the release the update object offers; empty: none
    QString updateConfig;  // releases per customer and software kind (UpdateOffers)
    bool help = false;     // --help: print the usage and end
    int maxConnections = RpcServer::Limits().maxConnections;
    int statementTimeout = 120; // seconds a statement may run; 0: no limit
    QString messageHost;        // the message server told of base-data changes; empty: none
    quint16 messagePort = 0;
    int changeRetentionDays = ChangeTracking::defaultRetentionDays; // a change is kept so long
    // TLS: the server's certificate and key, the site authority, its revocation list.
    QString tlsCert;
    QString tlsKey;
    QString tlsCa;
    QString tlsCrl;
    bool allowPlain = false; // plain connections from other machines too
    // Serve on a PostgreSQL role with rights over the database server's files (warned).
    bool allowSuperuser = false;

    // false with a message for the user when the command line is not valid.
    static bool parse(const QStringList &arguments, AppServerOptions &options, QString *error);
    static QString usage();
};
