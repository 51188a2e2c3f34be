// (a) The round trip of a trivial SelectData against a raw TCP request and answer of the
// same sizes on loopback, with the remote-call layer's share shown apart. Each kind runs
// with the client and its peer on one core, and on two: loopback puts them on one machine,
// where the scheduler would otherwise place a one-thread peer and a server of several
// threads differently. Unpinned figures are shown as well, without a target.
#include "bench/Bench.h"

#include "rpc/RpcServer.h"
#include "rpc/SocketConnection.h"
#include "rpc/Wire.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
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

constexpr int callsPerRound = 1000;
constexpr int warmUpCalls = 100;
// The kinds alternate within a round, and each ratio is taken within its round: the load of
// a shared machine drifts between rounds far more than within one.
constexpr int rounds = 15;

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

int connectToLoopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        throw Bench::Failure(u"cannot connect to 127.0.0.1:%1"_s.arg(port));
    noDelay(fd);
    return fd;
}

// The client side of the raw exchange: plain blocking sends and receives, a request of fixed
// bytes and an answer of a fixed size.
class RawClient final {
public:
    RawClient(int port, QByteArray request, size_t answerSize)
        : m_fd(connectToLoopback(port)), m_request(std::move(request)), m_answer(answerSize)
    {
    }
    ~RawClient() { ::close(m_fd); }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    void roundTrip()
    {
        if (::send(m_fd, m_request.constData(), size_t(m_request.size()), MSG_NOSIGNAL) != m_request.size()
            || !readExactly(m_fd, m_answer.data(), m_answer.size()))
            throw Bench::Failure(u"the raw exchange failed"_s);
    }

private:
    int m_fd;
    QByteArray m_request;
    std::vector<char> m_answer;
};

// A child process of this program, started with arguments; its first line is a port.
class PeerProcess final {
public:
    PeerProcess(const QStringList &args, int cpu)
    {
        Bench::pinProcess(m_process, cpu);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), QStringList{u"--child"_s} + args);
        if (!m_process.waitForReadyRead(10000))
            throw Bench::Failure(u"the child %1 did not start"_s.arg(args.value(0)));
        m_port = m_process.readLine().trimmed().toInt();
    }
    ~PeerProcess()
    {
        m_process.closeWriteChannel(); // a server child ends when its input does
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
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

// Microseconds per round trip, after a few untimed ones: the first calls after a pause pay for
// waking threads and cores that went idle while the other kinds ran.
template <typename F> double perCall(F roundTrip)
{
    for (int i = 0; i < warmUpCalls; ++i)
        roundTrip();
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

namespace {

// Where the client and its peers run: on given CPUs, or where the scheduler puts them (-1).
struct Placement {
    QString name;
    int client;
    int peer;
};

QList<Placement> placements()
{
    const QList<int> cpus = Bench::allowedCpus();
    QList<Placement> all{{u"one core"_s, cpus.last(), cpus.last()}};
    if (cpus.size() > 1)
        all.append({u"two cores"_s, cpus[cpus.size() - 2], cpus.last()});
    all.append({u"unpinned"_s, -1, -1});
    return all;
}

QString where(const Placement &p)
{
    if (p.client < 0)
        return u"where the scheduler puts them"_s;
    if (p.client == p.peer)
        return u"client and peers on CPU %1"_s.arg(p.client);
    return u"client on CPU %1, peers on CPU %2"_s.arg(p.client).arg(p.peer);
}

// Runs the three kinds in one placement, prints their figures; the median ratio of the
// trivial select to the raw exchange.
double measure(const Placement &placement, const QString &database)
{
    Bench::pinThisThread(placement.client);
    const auto unpin = qScopeGuard([] { Bench::pinThisThread(-1); });
    Bench::AppServer server(placement.peer);
    server.start(database);

    TSocketConnection link;
    openLink(link, server.port(), u"QvWMSServer.QvWMSService"_s,
             u"{383E558D-664F-8514-20FD-E46BD1ED997B}"_s);

    // The raw exchange carries exactly the bytes of the real one.
    QVariantList args;
    if (selectData(link, args) != 0)
        throw Bench::Failure(u"the trivial select failed"_s);
    const QByteArray request = Wire::joined(Wire::encodeCall(u"SelectData"_s, {trivialSelect, QVariant()}));
    const size_t answerSize = size_t(Wire::joined(Wire::encodeResult(qint64(0), args)).size());
    const PeerProcess rawPeer({u"rawpeer"_s, QString::number(request.size()), QString::number(answerSize)},
                              placement.peer);
    RawClient raw(rawPeer.port(), request, answerSize);

    const PeerProcess echoServer({u"echoserver"_s, QString::number(args.value(1).toByteArray().size())},
                                 placement.peer);
    TSocketConnection echo;
    openLink(echo, echoServer.port(), echoName, echoGuid);

    QList<double> rawCalls, echoCalls, calls;
    QList<double> echoRatios, callRatios;
    for (int round = 0; round < rounds; ++round) {
        rawCalls.append(perCall([&] { raw.roundTrip(); }));
        echoCalls.append(perCall([&] { selectData(echo, args); }));
        calls.append(perCall([&] { selectData(link, args); }));
        echoRatios.append(echoCalls.last() / rawCalls.last());
        callRatios.append(calls.last() / rawCalls.last());
    }
    echo.Close();
    link.Close();

    const auto figure = [](const QList<double> &us, const QList<double> &ratios) {
        return u"%1 us = %2x raw"_s.arg(Bench::median(us), 0, 'f', 1).arg(Bench::median(ratios), 0, 'f', 2);
    };
    Bench::print(u"  %1 (%2):"_s.arg(placement.name, where(placement)));
    Bench::print(u"    raw TCP, %1/%2 bytes with a peer process (blocking send and receive, no delay): "
                 "%3 us per round trip"_s
                     .arg(request.size())
                     .arg(answerSize)
                     .arg(Bench::median(rawCalls), 0, 'f', 1));
    Bench::print(u"    the remote-call layer alone (TSocketConnection to an object that answers at once, "
                 "with an answer of the same size): "_s
                 + figure(echoCalls, echoRatios));
    Bench::print(u"    SelectData(\"%1\") against wms-appserver: "_s.arg(trivialSelect) + figure(calls, callRatios));
    return Bench::median(callRatios);
}

} // namespace

BENCH(roundtrip)
{
    QTemporaryDir dir;
    const QString database = dir.filePath(u"wms.db"_s);
    Bench::print(u"  medians of %1 rounds of %2 calls, the kinds alternating"_s.arg(rounds).arg(callsPerRound));
    QList<std::pair<QString, double>> pinned;
    for (const Placement &placement : placements()) {
        const double ratio = measure(placement, database);
        if (placement.client >= 0)
            pinned.append({placement.name, ratio});
    }
    for (const auto &[name, ratio] : pinned)
        Bench::target(u"trivial SelectData / raw round trip, %1"_s.arg(name), ratio, 1.5);
}
