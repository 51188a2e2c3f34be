#include "rpc/RpcServer.h"

#include "platform/Errors.h"
#include "rpc/ServerSocket.h"
#include "rpc/Wire.h"

#include <QElapsedTimer>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

using namespace Qt::StringLiterals;

namespace {

struct Registration {
    QString serverName;
    QString guid;
    RemoteObjectFactory factory;
};

// What a connection holds while it waits for its next request.
struct Connection {
    int fd = -1;
    bool busy = false;                               // a worker owns it: its request runs
    bool finished = false;                           // set by the worker: close after this request
    QByteArray received;                             // bytes not yet handed out as a request
    QDeadlineTimer arrival{QDeadlineTimer::Forever}; // a started request must be whole by then
    QByteArray request;                              // the body handed to the worker
    std::unique_ptr<RemoteObject> object;
};

// Descriptors kept back for the server itself (log, database journals, the bus).
constexpr qint64 ReservedDescriptors = 64;
// Bytes taken from one connection per wake-up, so that one sender cannot hold the others.
constexpr qsizetype ReadPerWake = 256 * 1024;
constexpr qsizetype ReceiveChunk = 16 * 1024;
// How long the listener rests when not even a spare descriptor is left.
constexpr int ExhaustedPauseMs = 100;
const int WakeTag = 0; // epoll data of the wake-up descriptor; the listener's is null

QString errorText(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}

} // namespace

struct RpcServer::Impl {
    // Set before listening, read-only while serving.
    Limits limits;
    int cap = 0;

    int listener = -1;
    quint16 port = 0;
    int epoll = -1;
    int wake = -1;
    QString errorString;
    std::thread poller;
    ServerSocket::Acceptor acceptor;

    // Owned by the poller thread while it runs.
    std::unordered_map<Connection *, std::unique_ptr<Connection>> connections;
    std::unordered_set<Connection *> partial; // a request has started to arrive
    QDeadlineTimer listenerPaused{QDeadlineTimer::Forever};

    // Shared with the workers.
    std::mutex mutex;
    QList<Registration> registrations;
    CallObserver observer;
    std::condition_variable wakeWorker;
    std::deque<Connection *> jobs;
    std::vector<Connection *> done;
    std::vector<std::thread> workers;
    int idleWorkers = 0;
    bool stopping = false;

    bool start(const QHostAddress &address, quint16 wantedPort);
    void stop();

    void poll();
    void watch(Connection *c, int op);
    void acceptAll();
    void readFrom(Connection *c);
    void takeRequest(Connection *c);
    static bool tooLarge(const Connection *c)
    {
        return c->received.size() >= Wire::HeaderSize &&
               Wire::frameLength(c->received.constData()) > Wire::MaxFrameSize;
    }
    void takeBack();
    void drop(Connection *c);
    int nextTimeoutMs() const;
    void expire();

    void work();
    void serve(Connection *c);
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
    epoll = ::epoll_create1(EPOLL_CLOEXEC);
    wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event listening{EPOLLIN, {nullptr}};
    epoll_event waking{EPOLLIN, {const_cast<int *>(&WakeTag)}};
    if (epoll < 0 || wake < 0 || ::epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &listening) != 0 ||
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, wake, &waking) != 0) {
        errorString = QString::fromLocal8Bit(strerror(errno));
        stop();
        return false;
    }
    stopping = false;
    poller = std::thread([this] { poll(); });
    return true;
}

void RpcServer::Impl::stop()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    if (poller.joinable()) {
        const quint64 one = 1;
        [[maybe_unused]] const auto n = ::write(wake, &one, sizeof one);
        poller.join();
    }
    wakeWorker.notify_all();
    for (std::thread &t : workers)
        t.join();
    workers.clear();
    idleWorkers = 0;
    jobs.clear();
    done.clear();
    partial.clear();
    for (auto &[key, c] : connections) {
        c->object.reset();
        ::close(c->fd);
    }
    connections.clear();
    for (int *fd : {&listener, &epoll, &wake}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    port = 0;
}

// The poller: takes connections, gathers requests and hands whole ones to the workers.
void RpcServer::Impl::poll()
{
    epoll_event events[256];
    for (;;) {
        {
            // Checked before each wait: the wake-up that stop() sends may have been read
            // together with the workers' ones.
            std::lock_guard lock(mutex);
            if (stopping)
                break;
        }
        const int n = ::epoll_wait(epoll, events, 256, nextTimeoutMs());
        for (int i = 0; i < n; ++i) {
            void *tag = events[i].data.ptr;
            if (tag == nullptr)
                acceptAll();
            else if (tag == &WakeTag)
                takeBack();
            else
                readFrom(static_cast<Connection *>(tag));
        }
        expire();
    }
    // Shutting the sockets down ends every read and every reply being written.
    ::close(listener);
    listener = -1;
    for (auto &[key, c] : connections)
        ::shutdown(c->fd, SHUT_RDWR);
}

void RpcServer::Impl::watch(Connection *c, int op)
{
    // One event at a time: a connection is looked at again only when asked for.
    epoll_event e{EPOLLIN | EPOLLRDHUP | EPOLLONESHOT, {c}};
    if (::epoll_ctl(epoll, op, c->fd, &e) != 0)
        drop(c);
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
            ::epoll_ctl(epoll, EPOLL_CTL_MOD, listener, &none);
            listenerPaused = QDeadlineTimer(ExhaustedPauseMs);
            return;
        }
        if (qsizetype(connections.size()) >= cap) {
            ::close(fd); // refused: over the cap
            continue;
        }
        auto owned = std::make_unique<Connection>();
        Connection *c = owned.get();
        c->fd = fd;
        connections.emplace(c, std::move(owned));
        watch(c, EPOLL_CTL_ADD);
    }
}

void RpcServer::Impl::readFrom(Connection *c)
{
    qsizetype budget = ReadPerWake;
    while (budget > 0) {
        qsizetype want = ReceiveChunk;
        if (c->received.size() >= Wire::HeaderSize) {
            const qsizetype whole =
                Wire::HeaderSize + qsizetype(Wire::frameLength(c->received.constData()));
            want = qMax<qsizetype>(ReceiveChunk, whole - c->received.size());
        }
        want = qMin(want, budget);
        const qsizetype old = c->received.size();
        c->received.resize(old + want);
        const ssize_t n = ::recv(c->fd, c->received.data() + old, size_t(want), 0);
        c->received.resize(old + qMax<ssize_t>(n, 0));
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            drop(c); // the client left, or its socket failed
            return;
        }
        if (n < 0 && errno != EINTR)
            break;
        if (n > 0) {
            budget -= n;
            if (c->arrival.isForever()) { // the first bytes of a request
                c->arrival = QDeadlineTimer(limits.transferMs);
                partial.insert(c);
            }
        }
        if (tooLarge(c)) {
            drop(c);
            return;
        }
    }
    takeRequest(c);
}

// Hands the next whole request to a worker, or waits for more of it.
void RpcServer::Impl::takeRequest(Connection *c)
{
    if (tooLarge(c)) { // also a streamed request: the server takes none
        drop(c);
        return;
    }
    const qsizetype have = c->received.size();
    if (have >= Wire::HeaderSize) {
        const qsizetype whole =
            Wire::HeaderSize + qsizetype(Wire::frameLength(c->received.constData()));
        if (have >= whole) {
            c->request = c->received.mid(Wire::HeaderSize, whole - Wire::HeaderSize);
            c->received.remove(0, whole);
            c->received.squeeze();
            // What came past the request already starts the next one.
            c->arrival = c->received.isEmpty() ? QDeadlineTimer(QDeadlineTimer::Forever)
                                               : QDeadlineTimer(limits.transferMs);
            if (c->received.isEmpty())
                partial.erase(c);
            c->busy = true;
            std::lock_guard lock(mutex);
            jobs.push_back(c);
            // A worker is started only when every one there is has a request to run.
            if (idleWorkers < qsizetype(jobs.size()) && int(workers.size()) < limits.workers)
                workers.emplace_back([this] { work(); });
            else
                wakeWorker.notify_one();
            return;
        }
    }
    watch(c, EPOLL_CTL_MOD);
}

// Connections whose request has been answered come back from the workers.
void RpcServer::Impl::takeBack()
{
    quint64 count = 0;
    [[maybe_unused]] const auto n = ::read(wake, &count, sizeof count);
    std::vector<Connection *> back;
    {
        std::lock_guard lock(mutex);
        back.swap(done);
    }
    for (Connection *c : back) {
        c->busy = false;
        if (c->finished)
            drop(c);
        else
            takeRequest(c);
    }
}

void RpcServer::Impl::drop(Connection *c)
{
    if (c->busy) {
        c->finished = true; // the worker hands it back
        return;
    }
    partial.erase(c);
    ::epoll_ctl(epoll, EPOLL_CTL_DEL, c->fd, nullptr);
    ::close(c->fd);
    connections.erase(c);
}

int RpcServer::Impl::nextTimeoutMs() const
{
    QDeadlineTimer next = listenerPaused;
    for (Connection *c : partial)
        if (!c->busy && c->arrival.deadline() < next.deadline())
            next = c->arrival;
    if (next.isForever())
        return -1;
    return int(qBound(qint64(0), next.remainingTime(), qint64(INT_MAX)));
}

// Closes the connections whose request did not arrive in time, and rests the listener.
void RpcServer::Impl::expire()
{
    std::vector<Connection *> late;
    for (Connection *c : partial)
        if (!c->busy && c->arrival.hasExpired())
            late.push_back(c);
    for (Connection *c : late)
        drop(c);
    if (!listenerPaused.isForever() && listenerPaused.hasExpired()) {
        listenerPaused = QDeadlineTimer(QDeadlineTimer::Forever);
        epoll_event listening{EPOLLIN, {nullptr}};
        ::epoll_ctl(epoll, EPOLL_CTL_MOD, listener, &listening);
    }
}

void RpcServer::Impl::work()
{
    std::unique_lock lock(mutex);
    for (;;) {
        ++idleWorkers;
        wakeWorker.wait(lock, [this] { return stopping || !jobs.empty(); });
        --idleWorkers;
        if (stopping)
            return;
        Connection *c = jobs.front();
        jobs.pop_front();
        lock.unlock();
        serve(c);
        lock.lock();
        done.push_back(c);
        const quint64 one = 1;
        [[maybe_unused]] const auto n = ::write(wake, &one, sizeof one);
    }
}

void RpcServer::Impl::serve(Connection *c)
{
    try {
        Wire::Request request =
            Wire::decodeRequest(std::move(c->request), QDeadlineTimer(limits.transferMs));
        c->request = QByteArray();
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
    QString refusal = u"Server object \"%1\" is not hosted here"_s.arg(request.serverName);
    std::unique_ptr<RemoteObject> object;
    RemoteObjectFactory factory;
    std::unique_lock lock(mutex);
    for (const Registration &r : std::as_const(registrations)) {
        if (r.serverName.compare(request.serverName, Qt::CaseInsensitive) != 0)
            continue;
        if (r.guid.compare(request.guid, Qt::CaseInsensitive) == 0)
            factory = r.factory;
        else
            refusal = u"Server object \"%1\" does not have the GUID %2"_s.arg(request.serverName,
                                                                              request.guid);
    }
    lock.unlock();
    if (factory) {
        try {
            object = factory();
        } catch (const std::exception &e) {
            refusal = errorText(e);
        } catch (...) {
            refusal = u"Server object \"%1\" could not be created"_s.arg(request.serverName);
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
        answerError(u"Unknown error in %1"_s.arg(request.method));
    }
    // A streamed answer is timed to its end: the work happens while it goes out.
    const qint64 micros = timer.nsecsElapsed() / 1000;
    CallObserver observed;
    {
        std::lock_guard lock(mutex);
        observed = observer;
    }
    if (observed)
        observed(request.method, logged, micros);
}

void RpcServer::Impl::reply(Connection *c, const Wire::Segments &segments)
{
    if (!ServerSocket::sendAll(c->fd, segments, QDeadlineTimer(limits.transferMs)))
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
    std::lock_guard lock(d->mutex);
    d->observer = std::move(observer);
}
