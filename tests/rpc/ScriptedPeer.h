#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QList>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

class QTcpSocket;

// A hand-made server on 127.0.0.1 for what the real one never does. Each connection is
// handed to the script on the peer's own thread (the client waits on the test's thread);
// the socket stays open after the script until the next connection or the end.
// A std::thread and std::mutex, not Qt's: ThreadSanitizer sees their hand-overs.
class ScriptedPeer final {
public:
    using Script = std::function<void(ScriptedPeer &peer, QTcpSocket &socket)>;

    explicit ScriptedPeer(Script script);
    ~ScriptedPeer();

    quint16 port() const { return m_port; }
    // Every request the script read, decoded by Qt's own CBOR reader.
    QList<QCborMap> received() const;

    // For scripts: reads one request frame (bounded wait); an empty map when none came.
    QCborMap readRequest(QTcpSocket &socket);
    static void send(QTcpSocket &socket, const QByteArray &raw);
    static QByteArray frame(const QByteArray &payload);
    static QByteArray frame(const QCborMap &message);
    // The usual opening: read the create request and accept it.
    void acceptCreate(QTcpSocket &socket);

private:
    void run(std::promise<quint16> &listening);

    Script m_script;
    quint16 m_port = 0; // set before the constructor returns
    std::atomic_bool m_stop = false;
    mutable std::mutex m_mutex;
    QList<QCborMap> m_received;
    std::thread m_thread;
};
