#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
#include <QList>
#include <QMutex>
#include <QThread>

#include <functional>

class FakePeerWorker;

// A scripted socket server on 127.0.0.1 for what the real server never does: it accepts
// every object, records each call and answers it with the bytes it was given (a garbage
// frame, an error, a malformed answer), or closes the connection when given none. It runs
// on its own thread, since the client waits for its answers on the calling thread.
class FakePeer final {
public:
    FakePeer();
    ~FakePeer();
    FakePeer(const FakePeer &) = delete;
    FakePeer &operator=(const FakePeer &) = delete;

    quint16 port() const { return m_port; }
    void answerCalls(const QByteArray &raw);
    // The same, then closes the connection (an answer cut short).
    void answerCallsThenClose(const QByteArray &raw);
    // Runs on the peer's thread for each call, after the call arrived and before the answer
    // goes out: while the caller waits for it.
    void onEachCall(std::function<void()> hook);
    QList<QCborMap> calls() const;
    int connections() const;

    // One message of the wire: a 4-byte big-endian length, then the bytes.
    static QByteArray frame(const QByteArray &payload);
    static QByteArray frame(const QCborValue &message) { return frame(message.toCbor()); }

private:
    friend class FakePeerWorker;
    QThread m_thread;
    FakePeerWorker *m_worker = nullptr;
    quint16 m_port = 0;

    mutable QMutex m_mutex;
    QByteArray m_answer;
    bool m_closeAfter = false;
    std::function<void()> m_onCall;
    QList<QCborMap> m_calls;
    int m_connections = 0;
};
