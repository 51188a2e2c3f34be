// Figures for the remote-call link: the trivial call against a raw TCP request/answer of
// the same sizes, and the client's peak memory for a large reply. Prints, asserts nothing.
//
//   rpc_bench            runs the client side; starts itself with --serve as the server
#include "rpc/RpcServer.h"
#include "rpc/SocketConnection.h"
#include "rpc/Wire.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The server process registers its object under this name and GUID and the client process asks for
// the same pair, so both sides must use these constants.
const QString Name = u"Bench.Object"_s;
const QString Guid = u"{00000000-0000-0000-0000-000000000001}"_s;
constexpr int Calls = 4000; // per round
constexpr int Rounds = 7;    // alternating; the best round of each counts, against noise
constexpr qsizetype LargeReply = 20 * 1024 * 1024;

class BenchObject final : public RemoteObject {
public:
    QVariant invoke(const QString &method, QVariantList &args) override
    {
        // The argument carries the wanted size. It is set to 0 afterwards because arguments travel
        // back with the result. Other methods leave their arguments alone, so a ping answer is the
        // result 0 plus the text sent, just what main() measures for answerSize.
        if (method == u"large") {
            QByteArray bytes(args.value(0).toLongLong(), Qt::Uninitialized);
            // Fills whole 32-bit words from a fixed seed, so runs are alike. LargeReply is a
            // multiple of 4, which leaves no byte unset.
            QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
            args[0] = 0;
            return bytes;
        }
        return 0;
    }
};

bool readExactly(int fd, char *buffer, size_t n)
{
    // recv() may hand over fewer bytes than asked, so this goes on until all n are in. A closed
    // connection (0) and an error (-1) both end it with false.
    while (n > 0) {
        const ssize_t got = ::recv(fd, buffer, n, 0);
        if (got <= 0)
            return false;
        buffer += got;
        n -= size_t(got);
    }
    return true;
}

// Turns off Nagle's algorithm, which can hold back a small write until earlier data is
// acknowledged and would distort the round-trip times.
void noDelay(int fd)
{
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// The baseline: answers each request of the given size with an answer of the given size.
int rawServer(size_t requestSize, size_t answerSize)
{
    // The port stays 0 in the address, so the system picks one and getsockname() reads it back.
    // The socket listens before the thread starts, so a client can connect even before accept() is
    // reached.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr *>(&address), length);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    // The thread serves a single connection and ends when the client closes it, since
    // readExactly() then returns false. It is detached, so serve() need not wait for it.
    std::thread([listener, requestSize, answerSize] {
        const int fd = ::accept(listener, nullptr, nullptr);
        noDelay(fd);
        std::vector<char> request(requestSize), answer(answerSize, 'a');
        while (readExactly(fd, request.data(), requestSize))
            ::send(fd, answer.data(), answerSize, 0);
        ::close(fd);
    }).detach();
    return ntohs(address.sin_port);
}

int serve(size_t requestSize, size_t answerSize)
{
    RpcServer server;
    server.registerObject(Name, Guid, [] { return std::make_unique<BenchObject>(); });
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    // One line holds both ports, the RPC server's first, and main() splits it at the space.
    std::printf("%d %d\n", server.port(), rawServer(requestSize, answerSize));
    // stdout is a pipe here and therefore fully buffered. Without the flush the parent would wait
    // its 10 seconds and give up.
    std::fflush(stdout);
    char line[8];
    return std::fgets(line, sizeof line, stdin) ? 0 : 0; // ends when the parent closes stdin
}

int rawConnect(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    noDelay(fd);
    return fd;
}

// Microseconds per round trip.
template<typename F>
double perCall(F roundTrip)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < Calls; ++i)
        roundTrip();
    // Nanoseconds become microseconds and are shared among the calls: 80,000,000 ns over 4000
    // calls is 20 us per call.
    return double(timer.nsecsElapsed()) / 1000 / Calls;
}

qint64 statusKb(const char *key)
{
    QFile status(u"/proc/self/status"_s);
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        // Takes the number from a line such as "VmRSS:   12345 kB": the key is cut off, the blanks
        // are trimmed, and the part before the next space is 12345. A key that does not occur
        // gives -1.
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QVariantList pingArgs{u"SELECT 1"_s};
    // The raw exchange uses the encoded sizes of a real ping and its answer, so both links move
    // the same number of bytes. This is worked out before the --serve branch because both
    // processes need the same sizes.
    const size_t requestSize = size_t(Wire::joined(Wire::encodeCall(u"ping"_s, pingArgs)).size());
    const size_t answerSize = size_t(Wire::joined(Wire::encodeResult(0, pingArgs)).size());
    if (app.arguments().value(1) == u"--serve")
        return serve(requestSize, answerSize);

    QProcess server;
    server.start(app.applicationFilePath(), {u"--serve"_s});
    if (!server.waitForReadyRead(10000))
        return 1;
    const QList<QByteArray> ports = server.readLine().trimmed().split(' ');

    TSocketConnection link;
    link.Address = u"127.0.0.1"_s;
    link.Port = ports.value(0).toInt();
    link.ServerName = Name;
    link.ServerGUID = Guid;
    link.Open();

    const int raw = rawConnect(ports.value(1).toInt());
    std::vector<char> request(requestSize, 'r'), answer(answerSize);
    double best = 1e9, bestRaw = 1e9;
    // The two links take turns, so a spell of load on the machine tends to hit both, and the best
    // round of each is kept.
    for (int round = 0; round < Rounds; ++round) {
        best = qMin(best, perCall([&] {
            // Call() writes the returned arguments into the list, so each call starts from a new
            // copy.
            QVariantList args = pingArgs;
            link.Call(u"ping"_s, args);
        }));
        bestRaw = qMin(bestRaw, perCall([&] {
            ::send(raw, request.data(), requestSize, 0);
            readExactly(raw, answer.data(), answerSize);
        }));
    }
    ::close(raw);
    std::printf("trivial call: %.1f us, raw TCP %zu/%zu bytes: %.1f us, ratio %.2f (target <= 2)\n", best,
                requestSize, answerSize, bestRaw, best / bestRaw);

    // Peak memory of the client for one large reply, against the reply's size.
    {
        // Writing 5 to clear_refs resets the kernel's peak figure, VmHWM, to the present use.
        // Otherwise an earlier peak could hide that of the large reply.
        QFile reset(u"/proc/self/clear_refs"_s);
        if (reset.open(QIODevice::WriteOnly))
            reset.write("5");
    }
    const qint64 before = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    QVariantList args{qint64(LargeReply)};
    const QByteArray reply = link.Call(u"large"_s, args).toByteArray();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // Both figures are in kB. A growth of 40960 kB prints as 40.0 MB, and against the 20 MiB reply
    // as 2.00x.
    const qint64 peak = statusKb("VmHWM:") - before;
    std::printf("large reply: %lld bytes in %.1f ms, client peak %.1f MB = %.2fx the reply (target <= 2.5)\n",
                qint64(reply.size()), ms, double(peak) / 1024, double(peak) * 1024 / double(LargeReply));

    link.Close();
    // The end of its stdin releases the server from fgets() and lets it exit, so this has to come
    // before the wait.
    server.closeWriteChannel();
    server.waitForFinished(10000);
    return 0;
}
