#include "rpc/FrameChannel.h"

#include "platform/SystemErrors.h"
#include "rpc/NumericAddress.h"
#include "rpc/SocketParts.h"
#include "rpc/TlsClient.h"
#include "rpc/TlsStream.h"
#include "rpc/TlsTexts.h"

#include <QtEndian>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// What is reserved before the peer has shown that a large frame really comes.
constexpr qsizetype InitialReserve = 1024 * 1024;
// A small frame and what follows it are received in one go.
constexpr qsizetype ReceiveChunk = 16 * 1024;

void prepare(int fd, bool blocking)
{
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int pollTimeout(const QDeadlineTimer &deadline)
{
    const qint64 ms = deadline.remainingTime();
    return ms < 0 ? -1 : int(qMin<qint64>(ms, std::numeric_limits<int>::max()));
}

} // namespace

FrameChannel::FrameChannel() = default;

FrameChannel::FrameChannel(int descriptor) : m_fd(descriptor)
{
    prepare(m_fd, true);
}

FrameChannel::~FrameChannel()
{
    close();
}

void FrameChannel::close()
{
    if (m_tls) {
        m_tls->closeNotify();
        m_tls.reset();
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_pending.clear();
    m_consumed = 0;
}

bool FrameChannel::connectTo(const NumericAddress &address, quint16 port, QDeadlineTimer deadline, QString *error, bool *timedOut,
                             const std::shared_ptr<TlsClient> &tls)
{
    close();
    *timedOut = false;
    sockaddr_storage storage;
    const socklen_t length = address.socketAddress(port, &storage);
    m_fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        *error = SystemErrorText(errno);
        return false;
    }
    m_bounded = true;
    m_receiveMs = 0;
    m_sendMs = 0;
    prepare(m_fd, false);
    if (::connect(m_fd, reinterpret_cast<sockaddr *>(&storage), length) != 0 && errno != EINPROGRESS) {
        *error = SystemErrorText(errno);
        close();
        return false;
    }
    Status status = Status::Ok;
    int soError = 0;
    socklen_t soLength = sizeof soError;
    if (!wait(POLLOUT, deadline, &status)) {
        *timedOut = status == Status::TimedOut;
        *error = *timedOut ? QString() : m_reason;
    } else if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &soError, &soLength) != 0 || soError != 0) {
        *error = SystemErrorText(soError ? soError : errno);
    } else {
        prepare(m_fd, true); // reads and writes wait inside the kernel, bounded by arm()
        if (!tls)
            return true;
        m_tls = tls->open(m_fd, address.toString(), port);
        if (!m_tls) {
            *error = TlsTexts::failed();
        } else if (handshake(deadline, &status)) {
            return true;
        } else {
            *timedOut = status == Status::TimedOut;
            *error = *timedOut ? QString() : m_reason;
        }
    }
    close();
    return false;
}

bool FrameChannel::resumedTls() const
{
    return m_tls && m_tls->resumed();
}

bool FrameChannel::armBoth(const QDeadlineTimer &deadline, Status *status)
{
    return arm(SO_RCVTIMEO, &m_receiveMs, deadline, status) && arm(SO_SNDTIMEO, &m_sendMs, deadline, status);
}

// On the blocking socket a step waits inside the kernel; it asks again only once the
// socket's timeout ran out, and the deadline is checked when it is set again.
bool FrameChannel::handshake(const QDeadlineTimer &deadline, Status *status)
{
    for (;;) {
        if (!armBoth(deadline, status))
            return false;
        const TlsStream::Step step = m_tls->handshake();
        if (step == TlsStream::Step::Done)
            return true;
        if (step == TlsStream::Step::Failed) {
            m_reason = m_tls->failure();
            *status = Status::Closed;
            return false;
        }
    }
}

bool FrameChannel::wait(short events, const QDeadlineTimer &deadline, Status *status)
{
    pollfd p{m_fd, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, pollTimeout(deadline));
        if (n > 0)
            return true;
        if (n == 0) {
            *status = Status::TimedOut;
            return false;
        }
        if (errno != EINTR) {
            m_reason = SystemErrorText(errno);
            *status = Status::Closed;
            return false;
        }
    }
}

// Keeps the socket's timeout for one direction at the time left until the deadline. Waits
// happen inside the blocking call itself: no poll before each receive, and no high-resolution
// timer armed per call. The option is set again only when it is more than a millisecond off,
// so calls with the same bound set it once.
bool FrameChannel::arm(int option, qint64 *armedMs, const QDeadlineTimer &deadline, Status *status)
{
    qint64 wanted = 0; // no bound
    if (!deadline.isForever()) {
        wanted = deadline.remainingTime();
        if (wanted <= 0) {
            *status = Status::TimedOut;
            return false;
        }
    }
    if (*armedMs == wanted || (wanted > 0 && *armedMs > 0 && qAbs(*armedMs - wanted) <= 1))
        return true;
    timeval bound{};
    bound.tv_sec = time_t(wanted / 1000);
    bound.tv_usec = suseconds_t(wanted % 1000 * 1000);
    if (::setsockopt(m_fd, SOL_SOCKET, option, &bound, sizeof bound) != 0) {
        m_reason = SystemErrorText(errno);
        *status = Status::Closed;
        return false;
    }
    *armedMs = wanted;
    return true;
}

// Receives up to size bytes (at least one), waiting for them within the deadline.
FrameChannel::Status FrameChannel::fill(char *buffer, qsizetype size, qsizetype *got, const QDeadlineTimer &deadline)
{
    for (;;) {
        Status status = Status::Ok;
        if (m_tls) {
            // A read may have to write (a key update), so both directions keep the bound.
            if (!armBoth(deadline, &status))
                return status;
            TlsStream::Step wait = TlsStream::Step::Done;
            const qint64 n = m_tls->read(buffer, size, &wait);
            if (n > 0) {
                *got = n;
                return Status::Ok;
            }
            if (n == 0) {
                m_reason = m_tls->failure();
                return Status::Closed;
            }
            continue;
        }
        if (m_bounded && !arm(SO_RCVTIMEO, &m_receiveMs, deadline, &status))
            return status;
        const ssize_t n = ::recv(m_fd, buffer, size_t(size), 0);
        if (n > 0) {
            *got = n;
            return Status::Ok;
        }
        if (n == 0) {
            m_reason = u"服务器关闭了连接"_s;
            return Status::Closed;
        }
        // A timeout that ran out (EAGAIN) is checked against the deadline on the next turn.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            m_reason = SystemErrorText(errno);
            return Status::Closed;
        }
    }
}

// The frame handed out last in place is dropped before the channel's next step.
void FrameChannel::release()
{
    if (m_consumed > 0)
        m_pending.remove(0, std::exchange(m_consumed, 0));
}

FrameChannel::Status FrameChannel::read(QByteArray &body, QDeadlineTimer deadline)
{
    release();
    if (m_fd < 0) {
        m_reason = u"未连接"_s;
        return Status::Closed;
    }
    while (m_pending.size() < Wire::HeaderSize) {
        const qsizetype old = m_pending.size();
        m_pending.resize(old + ReceiveChunk);
        qsizetype got = 0;
        const Status status = fill(m_pending.data() + old, ReceiveChunk, &got, deadline);
        m_pending.resize(old + got);
        if (status != Status::Ok)
            return status;
    }
    const quint32 length = Wire::frameLength(m_pending.constData());
    if (length == Wire::StreamedMark) {
        body = m_pending.sliced(Wire::HeaderSize);
        m_pending.clear();
        return Status::Streamed;
    }
    if (length > Wire::MaxFrameSize)
        return Status::TooLarge;
    const qsizetype whole = Wire::HeaderSize + qsizetype(length);
    if (m_pending.size() >= whole && length < Wire::LargeBytes) {
        body = QByteArray::fromRawData(m_pending.constData() + Wire::HeaderSize, length);
        m_consumed = whole;
        return Status::Ok;
    }
    if (m_pending.size() >= whole) {
        body = m_pending.mid(Wire::HeaderSize, length);
        m_pending.remove(0, whole);
        return Status::Ok;
    }

    // The rest of a frame goes straight into its own buffer; nothing past it is read.
    body = QByteArray();
    body.reserve(qMin<qsizetype>(length, InitialReserve));
    body.append(m_pending.constData() + Wire::HeaderSize, m_pending.size() - Wire::HeaderSize);
    m_pending.clear();
    while (body.size() < qsizetype(length)) {
        const qsizetype old = body.size();
        const qsizetype want = qMin<qsizetype>(length - old, qMax<qsizetype>(old, ReceiveChunk));
        if (body.capacity() < old + want)
            body.reserve(length); // the one growth to full size, once the first part came
        body.resize(old + want);
        qsizetype got = 0;
        const Status status = fill(body.data() + old, want, &got, deadline);
        body.resize(old + got);
        if (status != Status::Ok)
            return status;
    }
    return Status::Ok;
}

FrameChannel::Status FrameChannel::readMore(QByteArray &buffer, qsizetype room, QDeadlineTimer deadline)
{
    release();
    if (m_fd < 0) {
        m_reason = u"未连接"_s;
        return Status::Closed;
    }
    const qsizetype old = buffer.size();
    buffer.resize(old + room);
    qsizetype got = 0;
    const Status status = fill(buffer.data() + old, room, &got, deadline);
    buffer.resize(old + got);
    return status;
}

void FrameChannel::unread(QByteArrayView rest)
{
    release();
    m_pending.prepend(rest);
}

FrameChannel::Status FrameChannel::write(const Wire::Segments &segments, QDeadlineTimer deadline)
{
    if (m_fd < 0) {
        m_reason = u"未连接"_s;
        return Status::Closed;
    }
    if (m_tls) {
        Status status = Status::Ok;
        if (!armBoth(deadline, &status))
            return status;
        if (m_tls->write(segments, [&](TlsStream::Step) { return armBoth(deadline, &status); }))
            return Status::Ok;
        if (status == Status::Ok) {
            m_reason = m_tls->failure();
            status = Status::Closed;
        }
        return status;
    }
    SocketParts::GatheredSend send(segments);
    // The first send does not wait: a request that fits the socket's buffer (nearly all) goes
    // without reading the clock for the send timeout.
    bool waiting = false;
    while (!send.done()) {
        Status status = Status::Ok;
        if (waiting && m_bounded && !arm(SO_SNDTIMEO, &m_sendMs, deadline, &status))
            return status;
        const ssize_t n = send.sendOnce(m_fd, waiting ? 0 : MSG_DONTWAIT);
        waiting = true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                m_reason = SystemErrorText(errno);
                return Status::Closed;
            }
            // the send timeout ran out: checked against the deadline above
        }
    }
    return Status::Ok;
}
