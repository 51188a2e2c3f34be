/*
 * A worker object on its own thread accepts connections, cuts the incoming bytes into
 * length-prefixed CBOR messages and answers them as the test has scripted. A message whose op is
 * create gets a plain ok, and each other one is recorded and gets the scripted bytes. The test
 * thread sets the script and reads the records through FakePeer, and m_mutex guards what both
 * threads use. The script is read afresh for each call, so a change applies from the next call on.
 */
#include "FakePeer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

using namespace Qt::StringLiterals;

class FakePeerWorker final : public QObject {
public:
    explicit FakePeerWorker(FakePeer *peer) : m_peer(peer) {}

    quint16 listen()
    {
        // Created here and not in the constructor, because listen() already runs on the peer's
        // thread and the server must belong to it.
        m_server = new QTcpServer(this);
        QObject::connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                QMutexLocker lock(&m_peer->m_mutex);
                ++m_peer->m_connections;
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    m_buffers.remove(socket);
                    socket->deleteLater();
                });
            }
        });
        return m_server->listen(QHostAddress::LocalHost, 0) ? m_server->serverPort() : 0;
    }

private:
    void serve(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        // One read may bring part of a message or several. With a length of 10 nothing is taken
        // until 14 bytes are there, and the rest stays buffered.
        while (buffer.size() >= 4) {
            const quint32 length = qFromBigEndian<quint32>(buffer.constData());
            if (buffer.size() < 4 + qsizetype(length))
                return;
            const QCborMap message = QCborValue::fromCbor(buffer.mid(4, length)).toMap();
            buffer.remove(0, 4 + qsizetype(length));
            if (message.value(u"op"_s).toString() == u"create"_s) {
                socket->write(FakePeer::frame(QCborValue(QCborMap{{u"ok"_s, true}})));
                continue;
            }
            QByteArray answer;
            bool close = false;
            std::function<void()> onCall;
            {
                // The script is copied under the lock and the hook runs after it is released, so a
                // hook may itself call FakePeer's methods without a deadlock.
                QMutexLocker lock(&m_peer->m_mutex);
                m_peer->m_calls.append(message);
                answer = m_peer->m_answer;
                close = m_peer->m_closeAfter;
                onCall = m_peer->m_onCall;
            }
            if (onCall)
                onCall();
            if (answer.isEmpty()) {
                // abort() emits disconnected at once, and that handler removes the buffer, so the
                // loop must not go on with its reference.
                socket->abort();
                return;
            }
            socket->write(answer);
            if (close) {
                socket->disconnectFromHost(); // after what was written has gone out
                return;
            }
        }
    }

    FakePeer *m_peer;
    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

FakePeer::FakePeer()
{
    m_worker = new FakePeerWorker(this);
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    // Blocks until the worker listens, so m_port is set before the constructor returns and port()
    // needs no lock.
    QMetaObject::invokeMethod(
        m_worker, [this] { m_port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
}

FakePeer::~FakePeer()
{
    // The worker and its sockets must be deleted on their own thread, while its event loop still
    // runs; only then may the thread quit.
    QMetaObject::invokeMethod(m_worker, [this] { delete m_worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void FakePeer::answerCalls(const QByteArray &raw)
{
    QMutexLocker lock(&m_mutex);
    m_answer = raw;
    m_closeAfter = false;
}

void FakePeer::answerCallsThenClose(const QByteArray &raw)
{
    QMutexLocker lock(&m_mutex);
    m_answer = raw;
    m_closeAfter = true;
}

void FakePeer::onEachCall(std::function<void()> hook)
{
    QMutexLocker lock(&m_mutex);
    m_onCall = std::move(hook);
}

QList<QCborMap> FakePeer::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

int FakePeer::connections() const
{
    QMutexLocker lock(&m_mutex);
    return m_connections;
}

QByteArray FakePeer::frame(const QByteArray &payload)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(payload.size()), out.data());
    return out + payload;
}
