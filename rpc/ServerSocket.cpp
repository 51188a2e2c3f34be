/*
 * Opens a listening TCP socket, takes connections from it and writes replies, directly on POSIX
 * calls. Descriptors handed out belong to the caller, and failures come back as return values
 * rather than exceptions. The functions share no state; the one thing kept between calls is the
 * acceptor's spare descriptor, which gives it room to take a connection once the process has run
 * out.
 */
#include "rpc/ServerSocket.h"

#include "rpc/NumericAddress.h"
#include "rpc/SocketParts.h"

#include <QHostAddress>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Holds one slot of the descriptor table and is never read. A failure gives -1, which accept()
// takes as having no spare.
int openSpare()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

bool outOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

} // namespace

qint64 ServerSocket::raiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    // Read afresh instead of trusting setrlimit: if the raise was refused, the caller gets the old
    // limit that still applies.
    return descriptorLimit();
}

qint64 ServerSocket::descriptorLimit()
{
    rlimit limit{};
    // RLIM_INFINITY cast to qint64 would come out negative on Linux, so no limit, like a failed
    // query, is reported as the largest int.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<int>::max();
    return qint64(limit.rlim_cur);
}

int ServerSocket::listenOn(const QHostAddress &address, quint16 port, quint16 *boundPort,
                           QString *error)
{
    // QHostAddress::Any has neither of these protocols and is refused; AnyIPv4 and AnyIPv6 pass
    // this test.
    const std::optional<NumericAddress> numeric =
        address.protocol() == QAbstractSocket::IPv4Protocol || address.protocol() == QAbstractSocket::IPv6Protocol
            ? NumericAddress::parse(address.toString())
            : std::nullopt;
    if (!numeric) {
        *error = u"The address is not a numeric IPv4 or IPv6 address"_s;
        return -1;
    }
    sockaddr_storage storage;
    socklen_t length = numeric->socketAddress(port, &storage);
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        return -1;
    }
    // Lets a restarted server bind again while connections of the previous run linger in
    // TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // getsockname overwrites storage with the address really bound, so a request for port 0 yields
    // the port the kernel picked. The error text is built before close(), which may change errno.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&storage), length) != 0 ||
        ::listen(fd, SOMAXCONN) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&storage), &length) != 0) {
        *error = errno == EADDRINUSE ? u"The bound address is already in use"_s
                                     : QString::fromLocal8Bit(strerror(errno));
        ::close(fd);
        return -1;
    }
    *boundPort =
        ntohs(storage.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&storage)->sin6_port
                                            : reinterpret_cast<sockaddr_in *>(&storage)->sin_port);
    return fd;
}

ServerSocket::Acceptor::Acceptor()
    : m_spare(openSpare())
{
}

ServerSocket::Acceptor::~Acceptor()
{
    if (m_spare >= 0)
        ::close(m_spare);
}

ServerSocket::Acceptor::Result ServerSocket::Acceptor::accept(int listener, int *fd)
{
    for (;;) {
        *fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (*fd >= 0) {
            const int one = 1;
            ::setsockopt(*fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return Result::Accepted;
        }
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return Result::NoneWaiting;
        // These concern a signal or a single connection that died in the queue; the next one may
        // be fine.
        if (error == EINTR || error == ECONNABORTED || error == EPROTO)
            continue;
        // Without a spare there is nothing to free, so one is opened for the next round and the
        // caller pauses.
        if (!outOfDescriptors(error) || m_spare < 0) {
            if (m_spare < 0)
                m_spare = openSpare();
            return Result::Exhausted;
        }
        ::close(m_spare);
        // Another thread may have taken the freed slot in between; this accept then fails and the
        // result is Exhausted.
        const int taken = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (taken >= 0)
            ::close(taken);
        m_spare = openSpare();
        return taken >= 0 ? Result::Dropped : Result::Exhausted;
    }
}

bool ServerSocket::sendAll(int fd, const Wire::Segments &segments, qint64 timeoutMs)
{
    SocketParts::GatheredSend send(segments);
    // Most answers go out in one send: the clock is read only once one has to wait.
    std::optional<QDeadlineTimer> deadline;
    while (!send.done()) {
        // The socket itself is blocking, so each send has to ask not to wait.
        const ssize_t n = send.sendOnce(fd, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            if (!deadline)
                deadline.emplace(timeoutMs);
            // 0 means the time is up, -1 that there is no deadline. When poll times out, the loop
            // tries one more send before giving up here.
            const qint64 ms = deadline->remainingTime();
            if (ms == 0)
                return false;
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, ms < 0 ? -1 : int(qMin<qint64>(ms, INT_MAX))) < 0 && errno != EINTR)
                return false;
        }
    }
    return true;
}
