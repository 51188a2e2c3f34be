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
    OpenOwnLink(link, u"127.0.0.1"_s, args[1].toInt());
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
