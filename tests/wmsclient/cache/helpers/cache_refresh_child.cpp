// Refreshes one cache table against a server and stops for good half-way through writing
// the merged file, so that a test can kill it there: cache_refresh_child PORT FOLDER TABLE.
#include "rpc/SocketConnection.h"
#include "wmsclient/cache/CacheRefresh.h"
#include "wmsclient/cache/CacheSource.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    TSocketConnection link;
    link.Address = u"127.0.0.1"_s;
    link.Port = args[1].toInt();
    link.ServerName = u"QvWMSServer.QvWMSService"_s;
    link.ServerGUID = u"{383E558D-664F-8514-20FD-E46BD1ED997B}"_s;
    link.Open();
    CacheMergeMidway = [] {
        std::puts("midway");
        std::fflush(stdout);
        for (;;)
            pause();
    };
    OwnLinkSource source(link);
    const ChangeState state = ChangeState::read(source);
    RefreshCacheTable(source, state, args[2], args[3]);
    std::puts("finished");
    return 0;
}
