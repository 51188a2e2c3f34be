// wms-bench-dbus-echo: the bare D-Bus peer of the msgrelay benchmark, a process of its own on
// the session bus under the name given; prints "ready" once the name is its own.
#include "bench/msgrelay/BarePeer.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>

#include <cstdio>

constexpr char usage[] = "usage: wms-bench-dbus-echo BUS-NAME (a helper of wms-bench msgrelay)\n";

int main(int argc, char *argv[])
{
    if (argc == 2 && (qstrcmp(argv[1], "--help") == 0 || qstrcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(usage, stderr);
        return 2;
    }
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    BarePeer peer;
    if (!bus.registerVirtualObject(QStringLiteral("/"), &peer) ||
        !bus.registerService(QString::fromLocal8Bit(argv[1])))
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}
