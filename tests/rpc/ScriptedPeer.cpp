/*
 * Runs a TCP server on its own thread and hands each accepted connection to a script supplied by
 * the test. The constructor returns once the port is known; the destructor raises a stop flag,
 * unblocks the accept and joins the thread. Requests are CBOR maps behind a 4-byte big-endian
 * length, and those read are kept under a mutex for the test's thread.
 */
#include "ScriptedPeer.h"

#include <QCborValue>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
// Bounds one wait on a socket, not a whole request.
constexpr int WaitMs = 10000;
}

ScriptedPeer::ScriptedPeer(Script script) : m_script(std::move(script))
{
    start();
    // Waits until run() has stored the port, so port() is valid as soon as the object exists.
    m_ready.acquire();
}

ScriptedPeer::~ScriptedPeer()
{
    // Wakes the accept with one more connection that finds the stop flag.
    m_stop = true;
    QTcpSocket wake;
    wake.connectToHost(u"127.0.0.1"_s, m_port);
    wake.waitForConnected(WaitMs);
    // The thread uses the members, so it must have ended before they are destroyed.
    wait();
}

void ScriptedPeer::run()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    m_port = server.serverPort();
    m_ready.release();
    // Declared after the server, so the socket, which is the server's child, is deleted first and
    // not twice.
    std::unique_ptr<QTcpSocket> held;
    // The flag is read after the accept, which keeps the waking connection from reaching the
    // script.
    while (server.waitForNewConnection(-1) && !m_stop) {
        held.reset(server.nextPendingConnection());
        m_script(*this, *held);
    }
}

QList<QCborMap> ScriptedPeer::received() const
{
    QMutexLocker lock(&m_mutex);
    return m_received;
}

QCborMap ScriptedPeer::readRequest(QTcpSocket &socket)
{
    auto readExactly = [&socket](qint64 n) {
        QByteArray bytes;
        while (bytes.size() < n) {
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(WaitMs))
                return QByteArray();
            bytes += socket.read(n - bytes.size());
        }
        return bytes;
    };
    const QByteArray header = readExactly(4);
    if (header.size() != 4)
        return {};
    const QCborMap message = QCborValue::fromCbor(readExactly(qFromBigEndian<quint32>(header.constData()))).toMap();
    QMutexLocker lock(&m_mutex);
    m_received.append(message);
    return message;
}

void ScriptedPeer::send(QTcpSocket &socket, const QByteArray &raw)
{
    socket.write(raw);
    // No event loop runs on this thread, so the bytes have to be pushed out here.
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(WaitMs)) {
    }
}

QByteArray ScriptedPeer::frame(const QByteArray &payload)
{
    char header[4];
    qToBigEndian(quint32(payload.size()), header);
    return QByteArray(header, 4) + payload;
}

QByteArray ScriptedPeer::frame(const QCborMap &message)
{
    return frame(message.toCborValue().toCbor());
}

void ScriptedPeer::acceptCreate(QTcpSocket &socket)
{
    readRequest(socket);
    send(socket, frame(QCborMap{{u"ok"_s, true}}));
}
