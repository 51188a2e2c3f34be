#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class TlsServerContext;

// A server object hosted by the socket server. One instance per client connection, created,
// called and destroyed by one thread at a time (not always the same one).
class RemoteObject {
public:
    virtual ~RemoteObject() = default;
    // Runs a method; args may be changed and go back to the caller. An Exception raised here
    // becomes an error reply and the connection stays usable.
    virtual QVariant invoke(const QString &method, QVariantList &args) = 0;
};

using RemoteObjectFactory = std::function<std::unique_ptr<RemoteObject>()>;

// Hosts named objects (server name + GUID) on one TCP port and serves many clients at once.
// One thread waits on every connection; a request that has arrived whole runs on one of a few
// worker threads, so an idle connection costs one descriptor and no thread.
class RpcServer final : public QObject {
    Q_OBJECT
public:
    struct Limits {
        // Connections beyond this many are closed as soon as they are taken. The server also
        // keeps to what its descriptors allow: two per connection and a reserve.
        int maxConnections = 10000;
        // A request whose first byte came must arrive whole within this time, and a reply
        // must be taken by the client within it; else the connection is closed.
        int transferMs = 60000;
        // Calls running at once; more wait for a worker.
        int workers = 64;
        // A connection must have begun (plain: sent its first byte; TLS: finished its
        // handshake) within this time, else it is closed. Connections that have not begun
        // are the first to go when the cap is reached.
        int handshakeMs = 10000;
    };

    explicit RpcServer(QObject *parent = nullptr);
    ~RpcServer() override;

    // Before listen().
    void setLimits(const Limits &limits);
    // The connection cap in force once listening (the limits and the descriptors).
    int connectionCap() const;

    // Connections that open with a TLS handshake are served over TLS with this context
    // (null: refused). It may be replaced while serving (a new revocation list): connections
    // that come later use the new one, and a machine already connected is checked against it
    // before its next request, and cut off if it no longer verifies.
    void setTls(std::shared_ptr<TlsServerContext> context);
    // Plain connections are taken from loopback only unless this allows every address.
    void setPlainFromNetwork(bool allowed);

    void registerObject(const QString &serverName, const QString &guid,
                        RemoteObjectFactory factory);
    // Port 0 picks a free port; port() then tells which.
    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const;
    QString errorString() const;
    // Stops listening, ends every connection and waits for the threads; a method still
    // running is waited for. Safe to call again.
    void close();

    // Called after each call with the method, the result (usually the result code; the
    // error's text when the method raised) and the time it took, for the server's log.
    // It runs on a worker thread, so several may run at once.
    using CallObserver =
        std::function<void(const QString &method, const QVariant &result, qint64 micros)>;
    void setCallObserver(CallObserver observer);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
