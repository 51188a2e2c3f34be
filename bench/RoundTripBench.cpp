// (a) The round trip of a trivial SelectData against a raw TCP request and answer of the
// same sizes on loopback.
#include "bench/Bench.h"

#include "rpc/RpcServer.h"
#include "rpc/SocketConnection.h"
#include "rpc/Wire.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int callsPerRound = 2000;
constexpr int rounds = 7; // alternating; the median of each counts

const QString trivialSelect = u"select 1 as one"_s;

bool readExactly(int fd, char *buffer, size_t n)
{
    while (n > 0) {
        const ssize_t got = ::recv(fd, buffer, n, 0);
        if (got <= 0)
            return false;
        buffer += got;
        n -= size_t(got);
    }
    return true;
}

void noDelay(int fd)
{
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int listenOnLoopback(int &port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::listen(listener, 1) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return -1;
    port = ntohs(address.sin_port);
    return listener;
}

// The client side of the raw exchange; the peer is a process of its own, as the server is.
class RawLink final {
public:
    RawLink(size_t requestSize, size_t answerSize)
    {
        m_peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_peer.start(QCoreApplication::applicationFilePath(),
                     {u"--child"_s, u"rawpeer"_s, QString::number(requestSize),
                      QString::number(answerSize)});
        if (!m_peer.waitForReadyRead(10000))
            throw Bench::Failure(u"the raw peer did not start"_s);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(quint16(m_peer.readLine().trimmed().toInt()));
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            throw Bench::Failure(u"cannot connect to the raw peer"_s);
        noDelay(m_fd);
        m_request.assign(requestSize, 'r');
        m_answer.resize(answerSize);
    }
    ~RawLink()
    {
        ::close(m_fd); // the peer ends when the connection does
        m_peer.waitForFinished(10000);
    }
    void roundTrip()
    {
        if (::send(m_fd, m_request.data(), m_request.size(), MSG_NOSIGNAL) != ssize_t(m_request.size())
            || !readExactly(m_fd, m_answer.data(), m_answer.size()))
            throw Bench::Failure(u"the raw peer failed"_s);
    }

private:
    QProcess m_peer;
    int m_fd = -1;
    std::vector<char> m_request;
    std::vector<char> m_answer;
};

// The remote-call layer alone: an object that answers at once, with a reply of the same
// shape and size as the trivial select's.
class Echo final : public RemoteObject {
public:
    explicit Echo(qsizetype packetSize) : m_packet(packetSize, 'p') {}
    QVariant invoke(const QString &, QVariantList &args) override
    {
        if (args.size() == 2)
            args[1] = m_packet;
        return qint64(0);
    }

private:
    QByteArray m_packet;
};

const QString echoName = u"Bench.Echo"_s;
const QString echoGuid = u"{00000000-0000-0000-0000-0000000000EC}"_s;

void openLink(TSocketConnection &link, int port, const QString &name, const QString &guid)
{
    link.Address = u"127.0.0.1"_s;
    link.Port = port;
    link.ServerName = name;
    link.ServerGUID = guid;
    link.Open();
}

int selectData(TSocketConnection &link, QVariantList &args)
{
    args = {trivialSelect, QVariant()};
    return int(link.Call(u"SelectData"_s, args).toLongLong());
}

// Microseconds per round trip.
template <typename F> double perCall(F roundTrip)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < callsPerRound; ++i)
        roundTrip();
    return double(timer.nsecsElapsed()) / 1000.0 / callsPerRound;
}

} // namespace

// Answers every request of argument 1 bytes with argument 2 bytes, on one connection.
BENCH_CHILD(rawpeer)
{
    const size_t requestSize = args.value(0).toULong();
    const size_t answerSize = args.value(1).toULong();
    int port = 0;
    const int listener = listenOnLoopback(port);
    if (listener < 0)
        return 1;
    std::printf("%d\n", port);
    std::fflush(stdout);
    const int fd = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    noDelay(fd);
    std::vector<char> request(requestSize);
    const std::vector<char> answer(answerSize, 'a');
    while (readExactly(fd, request.data(), requestSize))
        if (::send(fd, answer.data(), answerSize, MSG_NOSIGNAL) != ssize_t(answerSize))
            break;
    ::close(fd);
    return 0;
}

// Hosts the echo object; argument 1 is the size of its packet. Ends when stdin closes.
BENCH_CHILD(echoserver)
{
    const qsizetype packetSize = args.value(0).toLongLong();
    RpcServer server;
    server.registerObject(echoName, echoGuid, [packetSize] { return std::make_unique<Echo>(packetSize); });
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    std::printf("%d\n", server.port());
    std::fflush(stdout);
    char line[8];
    while (std::fgets(line, sizeof line, stdin)) {
    }
    server.close();
    return 0;
}

BENCH(roundtrip)
{
    QTemporaryDir dir;
    Bench::AppServer server;
    server.start(dir.filePath(u"wms.db"_s));

    TSocketConnection link;
    openLink(link, server.port(), u"QvWMSServer.QvWMSService"_s,
             u"{383E558D-664F-8514-20FD-E46BD1ED997B}"_s);

    // The raw exchange carries exactly the bytes of the real one.
    QVariantList args;
    if (selectData(link, args) != 0)
        throw Bench::Failure(u"the trivial select failed"_s);
    const size_t requestSize =
        size_t(Wire::joined(Wire::encodeCall(u"SelectData"_s, {trivialSelect, QVariant()})).size());
    const size_t answerSize = size_t(Wire::joined(Wire::encodeResult(qint64(0), args)).size());
    RawLink raw(requestSize, answerSize);

    QProcess echoServer;
    echoServer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    echoServer.start(QCoreApplication::applicationFilePath(),
                     {u"--child"_s, u"echoserver"_s, QString::number(args.value(1).toByteArray().size())});
    if (!echoServer.waitForReadyRead(10000))
        throw Bench::Failure(u"the echo server did not start"_s);
    TSocketConnection echo;
    openLink(echo, echoServer.readLine().trimmed().toInt(), echoName, echoGuid);

    QList<double> calls, echoCalls, rawCalls;
    for (int round = 0; round < rounds; ++round) {
        calls.append(perCall([&] { selectData(link, args); }));
        echoCalls.append(perCall([&] { selectData(echo, args); }));
        rawCalls.append(perCall([&] { raw.roundTrip(); }));
    }
    const double call = Bench::median(calls);
    const double echoCall = Bench::median(echoCalls);
    const double rawCall = Bench::median(rawCalls);
    echo.Close();
    echoServer.closeWriteChannel();
    echoServer.waitForFinished(10000);
    Bench::print(u"  SelectData(\"%1\"): %2 us per call; raw TCP %3/%4 bytes with a peer "
                 "process: %5 us (median of %6 rounds of %7, alternating)"_s.arg(trivialSelect)
                     .arg(call, 0, 'f', 1)
                     .arg(requestSize)
                     .arg(answerSize)
                     .arg(rawCall, 0, 'f', 1)
                     .arg(rounds)
                     .arg(callsPerRound));
    Bench::print(u"  of which: the remote-call layer alone (an object that answers at once, same "
                 "sizes) %1 us = %2x raw; the application server's own work %3 us"_s
                     .arg(echoCall, 0, 'f', 1)
                     .arg(echoCall / rawCall, 0, 'f', 2)
                     .arg(call - echoCall, 0, 'f', 1));
    Bench::target(u"trivial SelectData / raw round trip"_s, call / rawCall, 1.5);
    link.Close();
}
