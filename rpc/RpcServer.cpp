#include "rpc/RpcServer.h"

#include "platform/Errors.h"
#include "rpc/FrameChannel.h"
#include "rpc/Wire.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSemaphore>
#include <QTcpServer>
#include <QThread>
#include <list>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

struct Registration {
    QString serverName;
    QString guid;
    RemoteObjectFactory factory;
};

class Acceptor;

} // namespace

struct RpcServer::Impl {
    struct Connection {
        QThread *thread = nullptr;
        qintptr descriptor = -1; // -1 once the thread has closed it
    };

    QMutex mutex;
    QList<Registration> registrations;
    CallObserver observer;
    std::list<Connection> connections;
    bool stopping = false;

    std::unique_ptr<Acceptor> acceptor;
    QString errorString;

    void accept(qintptr descriptor);
    void serve(Connection *self);
    void reapFinished();
    // Answers the opening of an object; null when refused.
    std::unique_ptr<RemoteObject> open(FrameChannel &channel, const Wire::Request &request);
    // false when the connection cannot go on (a streamed answer broke off).
    bool call(FrameChannel &channel, RemoteObject &object, Wire::Request &request, const CallObserver &observer);
};

namespace {

using Accept = std::function<void(qintptr)>;

// Takes the connections on the acceptor thread and hands each descriptor on.
class Listener final : public QTcpServer {
public:
    explicit Listener(Accept accept) : m_accept(std::move(accept)) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_accept(descriptor); }

private:
    Accept m_accept;
};

// Listens on its own event loop, so connections are taken even while the thread that owns
// the server is busy (a test calling it, a long start-up).
class Acceptor final : public QThread {
public:
    Acceptor(const QHostAddress &address, quint16 port, Accept accept)
        : m_address(address), m_port(port), m_accept(std::move(accept)) {}

    // Starts the thread and reports whether it listens.
    bool startListening()
    {
        start();
        m_ready.acquire();
        if (!m_ok)
            wait();
        return m_ok;
    }
    quint16 port() const { return m_port; }
    QString errorString() const { return m_error; }

protected:
    void run() override
    {
        Listener listener(m_accept);
        m_ok = listener.listen(m_address, m_port);
        m_port = listener.serverPort();
        m_error = listener.errorString();
        m_ready.release();
        if (m_ok)
            exec();
    }

private:
    QHostAddress m_address;
    quint16 m_port;
    Accept m_accept;
    QSemaphore m_ready;
    bool m_ok = false;
    QString m_error;
};

QString errorText(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}

} // namespace

void RpcServer::Impl::accept(qintptr descriptor)
{
    QMutexLocker lock(&mutex);
    reapFinished();
    if (stopping) {
        ::close(int(descriptor));
        return;
    }
    connections.push_back({nullptr, descriptor});
    Connection *connection = &connections.back();
    connection->thread = QThread::create([this, connection] { serve(connection); });
    connection->thread->setObjectName(u"RpcConnection"_s);
    connection->thread->start();
}

void RpcServer::Impl::reapFinished()
{
    for (auto it = connections.begin(); it != connections.end();) {
        if (it->thread->isFinished()) {
            delete it->thread;
            it = connections.erase(it);
        } else {
            ++it;
        }
    }
}

std::unique_ptr<RemoteObject> RpcServer::Impl::open(FrameChannel &channel, const Wire::Request &request)
{
    QString refusal;
    std::unique_ptr<RemoteObject> object;
    RemoteObjectFactory factory;
    {
        QMutexLocker lock(&mutex);
        refusal = u"Server object \"%1\" is not hosted here"_s.arg(request.serverName);
        for (const Registration &r : std::as_const(registrations)) {
            if (r.serverName.compare(request.serverName, Qt::CaseInsensitive) != 0)
                continue;
            if (r.guid.compare(request.guid, Qt::CaseInsensitive) == 0)
                factory = r.factory;
            else
                refusal = u"Server object \"%1\" does not have the GUID %2"_s.arg(request.serverName, request.guid);
        }
    }
    if (factory) {
        try {
            object = factory();
        } catch (const std::exception &e) {
            refusal = errorText(e);
        } catch (...) {
            refusal = u"Server object \"%1\" could not be created"_s.arg(request.serverName);
        }
    }
    channel.write(object ? Wire::encodeOk() : Wire::encodeError(refusal), QDeadlineTimer::Forever);
    return object;
}

bool RpcServer::Impl::call(FrameChannel &channel, RemoteObject &object, Wire::Request &request, const CallObserver &observer)
{
    QElapsedTimer timer;
    timer.start();
    QVariant logged;
    bool open = true;
    const auto write = [&channel](const Wire::Segments &segments) {
        return channel.write(segments, QDeadlineTimer::Forever) == FrameChannel::Status::Ok;
    };
    const auto answerError = [&](const QString &text) {
        logged = text;
        write(Wire::encodeError(text));
    };
    try {
        QVariant result = object.invoke(request.method, request.args);
        open = Wire::writeResult(result, std::move(request.args), write);
        logged = std::move(result);
    } catch (const std::exception &e) {
        answerError(errorText(e));
    } catch (...) {
        answerError(u"Unknown error in %1"_s.arg(request.method));
    }
    // A streamed answer is timed to its end: the work happens while it goes out.
    const qint64 micros = timer.nsecsElapsed() / 1000;
    if (observer)
        observer(request.method, logged, micros);
    return open;
}

void RpcServer::Impl::serve(Connection *self)
{
    // Only this thread closes the descriptor; close() may shut it down meanwhile.
    FrameChannel channel(int(self->descriptor));
    CallObserver observer;
    {
        QMutexLocker lock(&mutex);
        observer = this->observer;
    }

    std::unique_ptr<RemoteObject> object;
    QByteArray body;
    // A malformed request or a lost peer ends the connection; close() ends the read.
    while (channel.read(body, QDeadlineTimer::Forever) == FrameChannel::Status::Ok) {
        try {
            Wire::Request request = Wire::decodeRequest(std::move(body));
            if ((request.kind == Wire::Request::Create) == bool(object))
                break;
            if (request.kind == Wire::Request::Call) {
                if (!call(channel, *object, request, observer))
                    break;
                continue;
            }
            object = open(channel, request);
            if (!object)
                break;
        } catch (const std::exception &) { // a malformed request, or no memory for it
            break;
        }
    }
    object.reset();
    QMutexLocker lock(&mutex);
    channel.close();
    self->descriptor = -1;
}

RpcServer::RpcServer(QObject *parent) : QObject(parent), d(std::make_unique<Impl>()) {}

RpcServer::~RpcServer()
{
    close();
}

void RpcServer::registerObject(const QString &serverName, const QString &guid, RemoteObjectFactory factory)
{
    QMutexLocker lock(&d->mutex);
    d->registrations.append({serverName, guid, std::move(factory)});
}

bool RpcServer::listen(const QHostAddress &address, quint16 port)
{
    if (d->acceptor)
        return false;
    {
        QMutexLocker lock(&d->mutex);
        d->stopping = false;
    }
    auto acceptor = std::make_unique<Acceptor>(address, port, [impl = d.get()](qintptr descriptor) { impl->accept(descriptor); });
    acceptor->setObjectName(u"RpcAcceptor"_s);
    const bool ok = acceptor->startListening();
    d->errorString = acceptor->errorString();
    if (ok)
        d->acceptor = std::move(acceptor);
    return ok;
}

quint16 RpcServer::port() const
{
    return d->acceptor ? d->acceptor->port() : 0;
}

QString RpcServer::errorString() const
{
    return d->errorString;
}

void RpcServer::close()
{
    if (d->acceptor) {
        d->acceptor->quit();
        d->acceptor->wait();
        d->acceptor.reset();
    }
    {
        // Shutting the sockets down wakes every connection thread from its wait; the
        // descriptor stays valid meanwhile since a thread closes it under this lock.
        QMutexLocker lock(&d->mutex);
        d->stopping = true;
        for (const Impl::Connection &c : d->connections) {
            if (c.descriptor >= 0)
                ::shutdown(int(c.descriptor), SHUT_RDWR);
        }
    }
    for (Impl::Connection &c : d->connections)
        c.thread->wait();
    QMutexLocker lock(&d->mutex);
    d->reapFinished();
}

void RpcServer::setCallObserver(CallObserver observer)
{
    QMutexLocker lock(&d->mutex);
    d->observer = std::move(observer);
}
