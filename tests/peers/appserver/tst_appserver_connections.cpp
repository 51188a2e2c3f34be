// How many clients the real wms-appserver takes, and that idle ones never stop it serving.

#include "AppServerCalls.h"
#include "ServerProcess.h"
#include "rpc/Raised.h"
#include "support/LoopbackSockets.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

int openDescriptors(qint64 pid)
{
    return int(QDir(u"/proc/%1/fd"_s.arg(pid)).entryList(QDir::Files | QDir::System).size());
}

// A new client, served; null when the server turned it away.
std::unique_ptr<TSocketConnection> servedClient(int port)
{
    try {
        auto link = connectTo(port);
        return selectData(*link, u"select 1"_s).code == 0 ? std::move(link) : nullptr;
    } catch (const Exception &) {
        return nullptr;
    }
}

} // namespace

class tst_AppServerConnections : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Beyond --max-connections a client is turned away at once; one that leaves makes room.
    void capRefusesBeyondIt()
    {
        ServerProcess server;
        QString why;
        QVERIFY2(server.start({u"--max-connections"_s, u"2"_s}, &why), qPrintable(why));
        auto first = connectTo(server.port());
        auto second = connectTo(server.port());
        QCOMPARE(raisedBy([&] { connectTo(server.port()); }), u"socket"_s);
        QCOMPARE(selectData(*second, u"select 1"_s).code, 0);
        first.reset();
        // The server notices the leaving client a moment later; each try that is turned
        // away holds no place.
        std::unique_ptr<TSocketConnection> next;
        QVERIFY(QTest::qWaitFor([&] { return bool(next = servedClient(server.port())); }, 10000));
        QVERIFY(!servedClient(server.port()));
        QCOMPARE(selectData(*second, u"select 1"_s).code, 0);
        QVERIFY2(server.standardError().contains(u"serving at most 2 connections at once"_s),
                 qPrintable(server.standardError()));
    }

    // Thousands of idle connections cost the server a descriptor each and nothing else: a
    // client goes on being served, and new ones come in.
    void idleConnectionsDoNotStopService()
    {
        constexpr int Idle = 5000;
        rlimit limit{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 2 * Idle + 1000)
            QSKIP("the descriptor limit of this machine is too low for both ends");
        limit.rlim_cur = limit.rlim_max;
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &limit), 0);

        ServerProcess server;
        QString why;
        QVERIFY2(server.start({}, &why), qPrintable(why));
        auto good = connectTo(server.port());
        QCOMPARE(selectData(*good, u"select 1"_s).code, 0);

        LoopbackSockets::Silent idle;
        QVERIFY(idle.open(server.port(), Idle));
        QTRY_VERIFY_WITH_TIMEOUT(openDescriptors(server.processId()) > Idle, 60000);

        QList<qint64> micros;
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer timer;
            timer.start();
            QCOMPARE(selectData(*good, u"select %1"_s.arg(i)).code, 0);
            micros << timer.nsecsElapsed() / 1000;
        }
        QVERIFY(servedClient(server.port()));
        QCOMPARE(idle.closedByServer(), 0);
        std::sort(micros.begin(), micros.end());
        qInfo("with %d idle connections: call median %lld us, slowest %lld us", Idle,
              micros.at(micros.size() / 2), micros.last());
    }
};

QTEST_GUILESS_MAIN(tst_AppServerConnections)
#include "tst_appserver_connections.moc"
