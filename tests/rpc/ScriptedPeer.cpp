/*
 * Runs a blocking TCP server on its own thread and hands each accepted connection to a test's
 * script. The script reads and writes length-prefixed CBOR frames through the helpers here, and
 * requests it reads are kept under a mutex for the test's thread. Connections are served one after
 * another, so a script must return before the next is accepted.
 */
#include "ScriptedPeer.h"

#include <QCborValue>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
constexpr int WaitMs = 10000;
}

ScriptedPeer::ScriptedPeer(Script script) : m_script(std::move(script))
{
    std::promise<quint16> listening;
    // Taken before the promise moves into the thread's lambda, which leaves this one without
    // shared state.
    std::future<quint16> port = listening.get_future();
    // The thread owns the promise: it outlives set_value there.
    m_thread = std::thread([this, listening = std::move(listening)]() mutable { run(listening); });
    // Blocks until the thread is listening, so a client may connect as soon as the constructor
    // returns.
    m_port = port.get();
}

ScriptedPeer::~ScriptedPeer()
{
    // Wakes the accept with one more connection that finds the stop flag.
    m_stop = true;
    QTcpSocket wake;
    wake.connectToHost(u"127.0.0.1"_s, m_port);
    wake.waitForConnected(WaitMs);
    m_thread.join();
}

void ScriptedPeer::run(std::promise<quint16> &listening)
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    listening.set_value(server.serverPort());
    // Declared after the server, so it is destroyed first: the accepted socket is the server's
    // child and would otherwise be deleted twice.
    std::unique_ptr<QTcpSocket> held;
    while (server.waitForNewConnection(-1) && !m_stop) {
        held.reset(server.nextPendingConnection());
        m_script(*this, *held);
    }
}

QList<QCborMap> ScriptedPeer::received() const
{
    std::lock_guard lock(m_mutex);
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
    std::lock_guard lock(m_mutex);
    m_received.append(message);
    return message;
}

void ScriptedPeer::send(QTcpSocket &socket, const QByteArray &raw)
{
    socket.write(raw);
    // No event loop runs on this thread, so buffered bytes leave only while waiting here.
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(WaitMs)) {
    }
}

QByteArray ScriptedPeer::frame(const QByteArray &payload)
{
    char header[4];
    // The prefix counts the payload alone: {"ok": true} encodes to 5 bytes, giving 00 00 00 05 and
    // 9 bytes in all.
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
