// How many clients the real wms-appserver takes, and that idle ones never stop it serving.

#include "AppServerCalls.h"
#include "ServerProcess.h"
#include "rpc/Raised.h"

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

// Raw connections that send nothing, connected without waiting.
class IdleConnections final {
public:
    ~IdleConnections()
    {
        for (int fd : m_fds)
            ::close(fd);
    }
    bool open(int port, int count)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(quint16(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return false;
            m_fds.push_back(fd);
            if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0 &&
                errno != EINPROGRESS)
                return false;
        }
        return true;
    }
    // How many the server has closed: they turn readable (end of stream) or fail.
    int closedByServer() const
    {
        std::vector<pollfd> polls;
        for (int fd : m_fds)
            polls.push_back({fd, POLLIN, 0});
        ::poll(polls.data(), polls.size(), 0);
        return int(std::count_if(polls.begin(), polls.end(),
                                 [](const pollfd &p) { return p.revents != 0; }));
    }

private:
    std::vector<int> m_fds;
};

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

        IdleConnections idle;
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
