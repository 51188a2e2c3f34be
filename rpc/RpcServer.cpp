#include "rpc/RpcServer.h"

#include "platform/Errors.h"
#include "rpc/ServerSocket.h"
#include "rpc/Wire.h"
#include "rpc/tls/TlsSession.h"

#include <QElapsedTimer>
#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/time.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <optional>
#include <unordered_set>

using namespace Qt::StringLiterals;

namespace {

struct Registration {
    QString serverName;
    QString guid;
    RemoteObjectFactory factory;
};

// One client's connection. Its epoll registration is one-shot: the worker that takes an
// event owns the connection until it arms it again or drops it, so its fields need no lock.
struct Connection {
    // Fresh: nothing came yet; Handshake: TLS under way; Closing: a refused handshake's alert
    // is out, the client's last bytes are read so that closing does not reset it away.
    enum class Stage { Fresh, Handshake, Closing, Open };
    // Bumped by each owner before it arms the registration and read by the next one: the
    // kernel orders the hand-over already, this tells it to tools that cannot see that.
    std::atomic<unsigned> handOvers = 0;
    int fd = -1;
    bool finished = false;                           // close after this request
    bool partial = false;                            // listed in Impl::partial
    bool cut = false;                                // shut down for being late (under the mutex)
    bool unopened = true;                            // Fresh or Handshake (under the mutex)
    bool refusePlain = false;                        // plain from another machine: refused
    bool wantsWrite = false;                         // TLS waits for the socket to take bytes
    Stage stage = Stage::Fresh;
    std::unique_ptr<TlsSession> tls;
    unsigned tlsGeneration = 0; // the TLS files its peer was last checked against
    QByteArray received;                             // bytes not yet taken as a request
    QDeadlineTimer arrival{QDeadlineTimer::Forever}; // a started request must be whole by then
    std::unique_ptr<RemoteObject> object;
    QString lastMethod; // shared by the next request that names it again
};

// Descriptors kept back for the server itself (log, database journals, the bus).
constexpr qint64 ReservedDescriptors = 64;
// Bytes taken from one connection per wake-up, so that one sender cannot hold the others.
constexpr qsizetype ReadPerWake = 256 * 1024;
constexpr qsizetype ReceiveChunk = 16 * 1024;
// An idle connection keeps a receive buffer up to this size for its next request.
constexpr qsizetype KeptBuffer = 2 * ReceiveChunk;
// How long a worker keeps to a connection it has just answered, for the client's next request.
constexpr int NextRequestWaitMs = 20;
// How long the listener rests when not even a spare descriptor is left.
constexpr int ExhaustedPauseMs = 100;
// Connections taken past the cap while the ones they pushed out are still being closed.
constexpr qsizetype EvictionSlack = 16;
// The first byte of a TLS record that carries a handshake; no frame length starts with it.
constexpr unsigned char TlsHandshakeRecord = 0x16;
static_assert(Wire::MaxFrameSize >> 24 < TlsHandshakeRecord);
// epoll data of the stop and nudge descriptors (their addresses); the listener's is null.
const int Tags[2] = {};
const int *const StopTag = &Tags[0];
const int *const NudgeTag = &Tags[1];

bool tooLarge(const QByteArray &received)
{
    // A streamed request's mark is above the limit too: the server takes none.
    return received.size() >= Wire::HeaderSize
           && Wire::frameLength(received.constData()) > Wire::MaxFrameSize;
}

bool holdsRequest(const QByteArray &received)
{
    return received.size() >= Wire::HeaderSize
           && received.size() - Wire::HeaderSize >= qsizetype(Wire::frameLength(received.constData()));
}

bool fromLoopback(int fd)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
        return false;
    if (peer.ss_family == AF_INET)
        return ntohl(reinterpret_cast<const sockaddr_in *>(&peer)->sin_addr.s_addr) >> 24 == 127;
    if (peer.ss_family != AF_INET6)
        return false;
    const in6_addr &a = reinterpret_cast<const sockaddr_in6 *>(&peer)->sin6_addr;
    return IN6_IS_ADDR_LOOPBACK(&a) || (IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127);
}

bool wouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

QString errorText(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}

} // namespace

// Two kinds of threads. The poller takes new connections and closes those whose request is
// late. The workers wait on the connections themselves: the worker woken by a request reads
// it, runs it and writes the answer, so a call costs no hand-over between threads.
struct RpcServer::Impl {
    // Set before listening, read-only while serving.
    Limits limits;
    int cap = 0;

    int listener = -1;
    quint16 port = 0;
    int control = -1; // the poller's epoll: listener, stop, nudge
    int ready = -1;   // the workers' epoll: every connection, stop
    int stopEvent = -1;
    int nudge = -1; // a late-request deadline appeared while none was pending
    QString errorString;
    std::thread poller;
    ServerSocket::Acceptor acceptor;           // the poller's
    QDeadlineTimer listenerPaused{QDeadlineTimer::Forever}; // the poller's

    std::atomic<bool> stopping = false;
    std::atomic<int> waitingWorkers = 0; // in epoll_wait or about to be

    // Under the mutex.
    std::mutex mutex;
    std::unordered_map<Connection *, std::unique_ptr<Connection>> connections;
    std::unordered_set<Connection *> partial; // a request has started to arrive
    QList<Registration> registrations;
    std::shared_ptr<const CallObserver> observer;
    std::shared_ptr<TlsServerContext> tls;
    std::atomic<unsigned> tlsGeneration = 0; // bumped with each new TLS context
    bool plainFromNetwork = false;
    std::vector<std::thread> workers;

    bool start(const QHostAddress &address, quint16 wantedPort);
    void stop();

    void poll();
    void acceptAll();
    int nextTimeoutMs();
    void expire();

    bool evictUnopened();

    void work();
    void spareWorker();
    void handle(Connection *c);
    enum class Begun { Yes, Waiting, Gone };
    Begun begin(Connection *c);
    bool stillTrusted(Connection *c);
    void opened(Connection *c);
    void rearm(Connection *c);
    ssize_t receive(Connection *c, char *buffer, qsizetype size);
    enum class Next { Came, Quiet, Gone };
    Next awaitNext(Connection *c);
    bool readFrom(Connection *c);
    qsizetype wholeRequest(Connection *c);
    QByteArray requestBody(Connection *c, qsizetype whole);
    void setPartial(Connection *c, bool started);
    void drop(Connection *c);

    void serve(Connection *c, QByteArray &&body);
    std::unique_ptr<RemoteObject> open(Connection *c, const Wire::Request &request);
    void call(Connection *c, Wire::Request &request);
    void reply(Connection *c, const Wire::Segments &segments);
};

bool RpcServer::Impl::start(const QHostAddress &address, quint16 wantedPort)
{
    const qint64 byDescriptors = (ServerSocket::descriptorLimit() - ReservedDescriptors) / 2;
    cap =
        int(qBound(qint64(1), qMin<qint64>(limits.maxConnections, byDescriptors), qint64(INT_MAX)));
    listener = ServerSocket::listenOn(address, wantedPort, &port, &errorString);
    if (listener < 0)
        return false;
    control = ::epoll_create1(EPOLL_CLOEXEC);
    ready = ::epoll_create1(EPOLL_CLOEXEC);
    stopEvent = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    nudge = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event listening{EPOLLIN, {nullptr}};
    epoll_event stopped{EPOLLIN, {const_cast<int *>(StopTag)}};
    epoll_event nudged{EPOLLIN, {const_cast<int *>(NudgeTag)}};
    if (control < 0 || ready < 0 || stopEvent < 0 || nudge < 0
        || ::epoll_ctl(control, EPOLL_CTL_ADD, listener, &listening) != 0
        || ::epoll_ctl(control, EPOLL_CTL_ADD, stopEvent, &stopped) != 0
        || ::epoll_ctl(control, EPOLL_CTL_ADD, nudge, &nudged) != 0
        || ::epoll_ctl(ready, EPOLL_CTL_ADD, stopEvent, &stopped) != 0) {
        errorString = QString::fromLocal8Bit(strerror(errno));
        stop();
        return false;
    }
    // The types an answer may hold are registered here, before any worker asks for them:
    // Qt registers a type at its first use, and its registry's lock is one that thread
    // checkers do not see.
    QMetaType::fromType<Wire::StreamedBytes>().id();
    QMetaType::fromType<Wire::LateResult>().id();
    stopping = false;
    ++waitingWorkers;
    workers.emplace_back([this] { work(); });
    poller = std::thread([this] { poll(); });
    return true;
}

void RpcServer::Impl::stop()
{
    {
        std::lock_guard lock(mutex);
        stopping = true; // no worker starts after this
    }
    if (stopEvent >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] const auto n = ::write(stopEvent, &one, sizeof one);
    }
    if (poller.joinable())
        poller.join();
    std::vector<std::thread> ending;
    {
        std::lock_guard lock(mutex);
        ending.swap(workers);
    }
    for (std::thread &t : ending)
        t.join();
    waitingWorkers = 0;
    partial.clear();
    for (auto &[key, c] : connections) {
        c->object.reset();
        ::close(c->fd);
    }
    connections.clear();
    for (int *fd : {&listener, &control, &ready, &stopEvent, &nudge}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    port = 0;
}

void RpcServer::Impl::poll()
{
    epoll_event events[8];
    while (!stopping) {
        const int n = ::epoll_wait(control, events, 8, nextTimeoutMs());
        for (int i = 0; i < n; ++i) {
            void *tag = events[i].data.ptr;
            if (tag == nullptr) {
                acceptAll();
            } else if (tag == NudgeTag) {
                quint64 count = 0;
                [[maybe_unused]] const auto got = ::read(nudge, &count, sizeof count);
            }
        }
        expire();
    }
    // Shutting the sockets down ends every read and every reply being written.
    ::close(listener);
    listener = -1;
    std::lock_guard lock(mutex);
    for (auto &[key, c] : connections)
        ::shutdown(c->fd, SHUT_RDWR);
}

void RpcServer::Impl::acceptAll()
{
    using Result = ServerSocket::Acceptor::Result;
    for (;;) {
        int fd = -1;
        const Result result = acceptor.accept(listener, &fd);
        if (result == Result::NoneWaiting)
            return;
        if (result == Result::Dropped)
            continue;
        if (result == Result::Exhausted) {
            epoll_event none{0, {nullptr}};
            ::epoll_ctl(control, EPOLL_CTL_MOD, listener, &none);
            listenerPaused = QDeadlineTimer(ExhaustedPauseMs);
            return;
        }
        std::lock_guard lock(mutex);
        const qsizetype count = qsizetype(connections.size());
        // Over the cap the one that waited longest without beginning makes room: silent
        // connections cannot keep a new client out.
        if (count >= cap && (count >= cap + EvictionSlack || !evictUnopened())) {
            ::close(fd); // refused: over the cap
            continue;
        }
        // Bounds the wait for a client's next request (awaitNext); every other read asks not to wait.
        const timeval bound{0, NextRequestWaitMs * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        auto owned = std::make_unique<Connection>();
        Connection *c = owned.get();
        c->fd = fd;
        c->partial = true; // the poller closes it unless it begins in time
        c->arrival = QDeadlineTimer(limits.handshakeMs);
        epoll_event e{EPOLLIN | EPOLLRDHUP | EPOLLONESHOT, {c}};
        c->handOvers.fetch_add(1, std::memory_order_release);
        if (::epoll_ctl(ready, EPOLL_CTL_ADD, fd, &e) != 0) {
            ::close(fd);
            continue;
        }
        connections.emplace(c, std::move(owned));
        partial.insert(c);
    }
}

// Under the mutex.
bool RpcServer::Impl::evictUnopened()
{
    Connection *oldest = nullptr;
    for (Connection *c : partial)
        if (c->unopened && !c->cut && (!oldest || c->arrival.deadline() < oldest->arrival.deadline()))
            oldest = c;
    if (!oldest)
        return false;
    oldest->cut = true;
    ::shutdown(oldest->fd, SHUT_RDWR);
    return true;
}

int RpcServer::Impl::nextTimeoutMs()
{
    QDeadlineTimer next = listenerPaused;
    {
        std::lock_guard lock(mutex);
        for (Connection *c : partial)
            if (!c->cut && c->arrival.deadline() < next.deadline())
                next = c->arrival;
    }
    if (next.isForever())
        return -1;
    return int(qBound(qint64(0), next.remainingTime(), qint64(INT_MAX)));
}

// Cuts the connections whose request did not arrive in time (their worker then closes them),
// and rests the listener.
void RpcServer::Impl::expire()
{
    {
        std::lock_guard lock(mutex);
        for (Connection *c : partial) {
            if (!c->cut && c->arrival.hasExpired()) {
                c->cut = true;
                ::shutdown(c->fd, SHUT_RDWR);
            }
        }
    }
    if (!listenerPaused.isForever() && listenerPaused.hasExpired()) {
        listenerPaused = QDeadlineTimer(QDeadlineTimer::Forever);
        epoll_event listening{EPOLLIN, {nullptr}};
        ::epoll_ctl(control, EPOLL_CTL_MOD, listener, &listening);
    }
}

void RpcServer::Impl::work()
{
    epoll_event event;
    for (;;) {
        const int n = ::epoll_wait(ready, &event, 1, -1);
        --waitingWorkers;
        if (stopping)
            return;
        if (n == 1 && event.data.ptr != StopTag)
            handle(static_cast<Connection *>(event.data.ptr));
        ++waitingWorkers;
    }
}

// Before a call runs, some worker must be left to wait on the other connections: one is
// started when none is, up to the limit.
void RpcServer::Impl::spareWorker()
{
    if (waitingWorkers > 0)
        return;
    std::lock_guard lock(mutex);
    if (!stopping && int(workers.size()) < limits.workers) {
        ++waitingWorkers;
        workers.emplace_back([this] { work(); });
    }
}

void RpcServer::Impl::handle(Connection *c)
{
    c->handOvers.load(std::memory_order_acquire);
    if (c->tls && c->stage == Connection::Stage::Open && !stillTrusted(c)) {
        drop(c); // revoked since it connected
        return;
    }
    if (c->stage != Connection::Stage::Open) {
        const Begun begun = begin(c);
        if (begun == Begun::Gone) {
            drop(c);
            return;
        }
        if (begun == Begun::Waiting) {
            rearm(c);
            return;
        }
    }
    if (!readFrom(c)) {
        drop(c); // the client left, its socket failed, or it sent too much
        return;
    }
    for (;;) {
        bool answered = false;
        while (const qsizetype whole = wholeRequest(c)) {
            spareWorker();
            serve(c, requestBody(c, whole));
            c->received.remove(0, whole);
            if (c->finished) {
                drop(c);
                return;
            }
            answered = true;
        }
        if (tooLarge(c->received)) {
            drop(c);
            return;
        }
        if (!answered || !c->received.isEmpty())
            break;
        const Next next = awaitNext(c);
        if (next == Next::Quiet)
            break;
        // Most requests come in one receive; only the rest of a longer one is read on.
        if (next == Next::Gone || (!holdsRequest(c->received) && !readFrom(c))) {
            drop(c);
            return;
        }
    }
    setPartial(c, !c->received.isEmpty());
    if (c->received.isEmpty() && c->received.capacity() > KeptBuffer)
        c->received = QByteArray();
    rearm(c);
}

void RpcServer::Impl::rearm(Connection *c)
{
    epoll_event e{EPOLLIN | EPOLLRDHUP | EPOLLONESHOT | (c->wantsWrite ? EPOLLOUT : 0u), {c}};
    c->handOvers.fetch_add(1, std::memory_order_release);
    if (::epoll_ctl(ready, EPOLL_CTL_MOD, c->fd, &e) != 0)
        drop(c);
}

// Takes a connection from its first byte to where requests can be read: plain from loopback
// (or from anywhere when allowed), or TLS once the handshake has verified the machine.
RpcServer::Impl::Begun RpcServer::Impl::begin(Connection *c)
{
    using Stage = Connection::Stage;
    if (c->stage == Stage::Fresh) {
        unsigned char first = 0;
        const ssize_t n = ::recv(c->fd, &first, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n < 0 && wouldBlock())
            return Begun::Waiting;
        if (n <= 0)
            return Begun::Gone;
        if (first != TlsHandshakeRecord) {
            c->refusePlain = !plainFromNetwork && !fromLoopback(c->fd);
            opened(c);
            return Begun::Yes;
        }
        std::shared_ptr<TlsServerContext> context;
        {
            std::lock_guard lock(mutex);
            context = tls;
        }
        c->tlsGeneration = tlsGeneration;
        if (!context || !(c->tls = TlsSession::forServer(context, c->fd)))
            return Begun::Gone;
        ::fcntl(c->fd, F_SETFL, ::fcntl(c->fd, F_GETFL) | O_NONBLOCK);
        c->stage = Stage::Handshake;
    }
    if (c->stage == Stage::Handshake) {
        const TlsSession::Step step = c->tls->handshake();
        c->wantsWrite = step == TlsSession::Step::WantWrite;
        if (step == TlsSession::Step::Done) {
            opened(c);
            return Begun::Yes;
        }
        if (step != TlsSession::Step::Failed)
            return Begun::Waiting;
        // The alert went out; reading what the client still sends lets it arrive.
        c->stage = Stage::Closing;
        c->wantsWrite = false;
        ::shutdown(c->fd, SHUT_WR);
    }
    char scrap[4096];
    for (;;) {
        const ssize_t n = ::recv(c->fd, scrap, sizeof scrap, MSG_DONTWAIT);
        if (n < 0 && wouldBlock())
            return Begun::Waiting;
        if (n <= 0)
            return Begun::Gone;
    }
}

// A machine already connected when new TLS files came (SIGHUP: a new revocation list) is
// checked against them before its next request is read.
bool RpcServer::Impl::stillTrusted(Connection *c)
{
    const unsigned generation = tlsGeneration;
    if (c->tlsGeneration == generation)
        return true;
    std::shared_ptr<TlsServerContext> context;
    {
        std::lock_guard lock(mutex);
        context = tls;
    }
    c->tlsGeneration = generation;
    return context && c->tls->peerStillTrusted(*context);
}

void RpcServer::Impl::opened(Connection *c)
{
    c->stage = Connection::Stage::Open;
    std::lock_guard lock(mutex);
    c->unopened = false;
    c->partial = false;
    partial.erase(c);
}

// As recv without waiting; over TLS the decrypted bytes.
ssize_t RpcServer::Impl::receive(Connection *c, char *buffer, qsizetype size)
{
    if (!c->tls)
        return ::recv(c->fd, buffer, size_t(size), MSG_DONTWAIT);
    TlsSession::Step wait = TlsSession::Step::Done;
    const qint64 n = c->tls->read(buffer, size, &wait);
    c->wantsWrite = n < 0 && wait == TlsSession::Step::WantWrite;
    if (n < 0)
        errno = EAGAIN;
    return ssize_t(n);
}

// A client that was just answered usually sends its next request at once. Waiting for it
// on the socket itself (a blocking receive, bounded by the socket's timeout), the worker that
// knows the connection takes it; through the shared wait another worker would, on another
// core. Only while some worker is left for the other connections.
RpcServer::Impl::Next RpcServer::Impl::awaitNext(Connection *c)
{
    if (waitingWorkers == 0 || stopping)
        return Next::Quiet;
    if (c->tls && !c->tls->hasPending()) {
        pollfd p{c->fd, POLLIN, 0};
        if (::poll(&p, 1, NextRequestWaitMs) <= 0)
            return Next::Quiet;
    }
    c->received.resize(ReceiveChunk);
    const ssize_t n = c->tls ? receive(c, c->received.data(), ReceiveChunk)
                             : ::recv(c->fd, c->received.data(), size_t(ReceiveChunk), 0);
    c->received.resize(qMax<ssize_t>(n, 0));
    if (n > 0)
        return Next::Came;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return Next::Quiet;
    return Next::Gone;
}

// false when the connection is to be closed.
bool RpcServer::Impl::readFrom(Connection *c)
{
    qsizetype budget = ReadPerWake;
    // Bytes TLS has decrypted already are taken too: no event would announce them again.
    while (budget > 0 || (c->tls && c->tls->hasPending())) {
        qsizetype want = ReceiveChunk;
        if (c->received.size() >= Wire::HeaderSize) {
            const qsizetype whole =
                Wire::HeaderSize + qsizetype(Wire::frameLength(c->received.constData()));
            want = qMax<qsizetype>(ReceiveChunk, whole - c->received.size());
        }
        want = qMax<qsizetype>(qMin(want, budget), 1);
        const qsizetype old = c->received.size();
        c->received.resize(old + want);
        const ssize_t n = receive(c, c->received.data() + old, want);
        c->received.resize(old + qMax<ssize_t>(n, 0));
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return false;
        if (n < 0 && errno != EINTR)
            break;
        if (tooLarge(c->received))
            return false;
        if (n > 0) {
            budget -= n;
            // The socket is empty for now: no second receive to find that out. TLS hands
            // out one record at a time, so only its own answer tells.
            if (n < want && !c->tls)
                break;
        }
    }
    return true;
}

// The size of the whole request at the front of what was received, its length field
// included; 0 while none has come whole.
qsizetype RpcServer::Impl::wholeRequest(Connection *c)
{
    if (!holdsRequest(c->received) || tooLarge(c->received))
        return 0;
    setPartial(c, false);
    return Wire::HeaderSize + qsizetype(Wire::frameLength(c->received.constData()));
}

// A small request is decoded where it lies: nothing touches the buffer before the decoder
// is done with it, and it keeps no part of a message this small. A large one is copied out,
// as its largest byte string becomes an argument without a further copy.
QByteArray RpcServer::Impl::requestBody(Connection *c, qsizetype whole)
{
    const qsizetype length = whole - Wire::HeaderSize;
    if (length < Wire::LargeBytes)
        return QByteArray::fromRawData(c->received.constData() + Wire::HeaderSize, length);
    return c->received.mid(Wire::HeaderSize, length);
}

// A request that has started must be whole within the transfer time; the poller watches.
void RpcServer::Impl::setPartial(Connection *c, bool started)
{
    if (started == c->partial)
        return;
    std::lock_guard lock(mutex);
    c->partial = started;
    if (!started) {
        partial.erase(c);
        return;
    }
    // The poller may be asleep until a later deadline (a connection's handshake): woken, it
    // counts this one in.
    c->arrival = QDeadlineTimer(limits.transferMs);
    partial.insert(c);
    const quint64 one = 1;
    [[maybe_unused]] const auto n = ::write(nudge, &one, sizeof one);
}

void RpcServer::Impl::drop(Connection *c)
{
    std::unique_ptr<Connection> owned;
    {
        std::lock_guard lock(mutex);
        partial.erase(c);
        ::epoll_ctl(ready, EPOLL_CTL_DEL, c->fd, nullptr);
        ::close(c->fd);
        const auto it = connections.find(c);
        owned = std::move(it->second);
        connections.erase(it);
    }
    // The object goes outside the lock: closing its database may take a while.
}

void RpcServer::Impl::serve(Connection *c, QByteArray &&body)
{
    if (c->refusePlain) {
        reply(c, Wire::encodeError(u"服务器只接受已登记机器的加密连接，连接已拒绝！"_s));
        c->finished = true;
        return;
    }
    try {
        Wire::Request request =
            Wire::decodeRequest(std::move(body), QDeadlineTimer(limits.transferMs), &c->lastMethod);
        c->lastMethod = request.method;
        if ((request.kind == Wire::Request::Create) == bool(c->object))
            c->finished = true; // a call before opening, or a second opening
        else if (request.kind == Wire::Request::Call)
            call(c, request);
        else if (!(c->object = open(c, request)))
            c->finished = true;
    } catch (const std::exception &) { // a malformed request, or no memory for it
        c->finished = true;
    }
    if (c->finished)
        c->object.reset();
}

std::unique_ptr<RemoteObject> RpcServer::Impl::open(Connection *c, const Wire::Request &request)
{
    QString refusal = u"服务器上没有对象“%1”"_s.arg(request.serverName);
    std::unique_ptr<RemoteObject> object;
    RemoteObjectFactory factory;
    std::unique_lock lock(mutex);
    for (const Registration &r : std::as_const(registrations)) {
        if (r.serverName.compare(request.serverName, Qt::CaseInsensitive) != 0)
            continue;
        if (r.guid.compare(request.guid, Qt::CaseInsensitive) == 0)
            factory = r.factory;
        else
            refusal = u"服务器对象“%1”的类标识不是%2"_s.arg(request.serverName,
                                                                              request.guid);
    }
    lock.unlock();
    if (factory) {
        try {
            object = factory();
        } catch (const std::exception &e) {
            refusal = errorText(e);
        } catch (...) {
            refusal = u"服务器对象“%1”无法创建"_s.arg(request.serverName);
        }
    }
    reply(c, object ? Wire::encodeOk() : Wire::encodeError(refusal));
    return object;
}

void RpcServer::Impl::call(Connection *c, Wire::Request &request)
{
    QElapsedTimer timer;
    timer.start();
    QVariant logged;
    // Each part of a streamed answer has the whole transfer time to go out.
    const auto write = [this, c](const Wire::Segments &segments) {
        reply(c, segments);
        return !c->finished;
    };
    const auto answerError = [&](const QString &text) {
        logged = text;
        reply(c, Wire::encodeError(text));
    };
    try {
        QVariant result = c->object->invoke(request.method, request.args);
        if (!Wire::writeResult(result, std::move(request.args), write))
            c->finished = true; // a streamed answer broke off: the stream cannot go on
        logged = std::move(result);
    } catch (const std::exception &e) {
        answerError(errorText(e));
    } catch (...) {
        answerError(u"执行%1时发生未知错误"_s.arg(request.method));
    }
    // A streamed answer is timed to its end: the work happens while it goes out.
    const qint64 micros = timer.nsecsElapsed() / 1000;
    std::shared_ptr<const CallObserver> observed;
    {
        std::lock_guard lock(mutex);
        observed = observer;
    }
    if (observed)
        (*observed)(request.method, logged, micros);
}

void RpcServer::Impl::reply(Connection *c, const Wire::Segments &segments)
{
    if (!c->tls) {
        if (!ServerSocket::sendAll(c->fd, segments, limits.transferMs))
            c->finished = true;
        return;
    }
    std::optional<QDeadlineTimer> deadline;
    const auto wait = [&](TlsSession::Step step) {
        if (!deadline)
            deadline.emplace(limits.transferMs);
        pollfd p{c->fd, short(step == TlsSession::Step::WantRead ? POLLIN : POLLOUT), 0};
        for (;;) {
            const qint64 ms = deadline->remainingTime();
            if (ms == 0)
                return false;
            const int n = ::poll(&p, 1, ms < 0 ? -1 : int(qMin<qint64>(ms, INT_MAX)));
            if (n > 0)
                return true;
            if (n < 0 && errno != EINTR)
                return false;
        }
    };
    if (!c->tls->write(segments, wait))
        c->finished = true;
}

RpcServer::RpcServer(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Impl>())
{
}

RpcServer::~RpcServer()
{
    close();
}

void RpcServer::setLimits(const Limits &limits)
{
    d->limits = limits;
}

int RpcServer::connectionCap() const
{
    return d->cap;
}

void RpcServer::setTls(std::shared_ptr<TlsServerContext> context)
{
    std::lock_guard lock(d->mutex);
    d->tls = std::move(context);
    ++d->tlsGeneration;
}

void RpcServer::setPlainFromNetwork(bool allowed)
{
    d->plainFromNetwork = allowed;
}

void RpcServer::registerObject(const QString &serverName, const QString &guid,
                               RemoteObjectFactory factory)
{
    std::lock_guard lock(d->mutex);
    d->registrations.append({serverName, guid, std::move(factory)});
}

bool RpcServer::listen(const QHostAddress &address, quint16 port)
{
    if (d->poller.joinable())
        return false;
    return d->start(address, port);
}

quint16 RpcServer::port() const
{
    return d->port;
}

QString RpcServer::errorString() const
{
    return d->errorString;
}

void RpcServer::close()
{
    d->stop();
}

void RpcServer::setCallObserver(CallObserver observer)
{
    auto shared = observer ? std::make_shared<const CallObserver>(std::move(observer)) : nullptr;
    std::lock_guard lock(d->mutex);
    d->observer = std::move(shared);
}
