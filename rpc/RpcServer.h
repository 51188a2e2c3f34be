#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

// A server object hosted by the socket server. One instance per client connection, created
// and called on that connection's own thread.
class RemoteObject {
public:
    virtual ~RemoteObject() = default;
    // Runs a method; args may be changed and go back to the caller. An Exception raised here
    // becomes an error reply and the connection stays usable.
    virtual QVariant invoke(const QString &method, QVariantList &args) = 0;
};

using RemoteObjectFactory = std::function<std::unique_ptr<RemoteObject>()>;

// Hosts named objects (server name + GUID) on one TCP port and serves many clients at once.
class RpcServer final : public QObject {
    Q_OBJECT
public:
    explicit RpcServer(QObject *parent = nullptr);
    ~RpcServer() override;

    void registerObject(const QString &serverName, const QString &guid, RemoteObjectFactory factory);
    // Port 0 picks a free port; port() then tells which.
    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const;
    QString errorString() const;
    // Stops listening, ends every connection and waits for their threads; a method still
    // running is waited for. Safe to call again.
    void close();

    // Called after each call with the method, the result (usually the result code; the
    // error's text when the method raised) and the time it took, for the server's log.
    // It runs on the connection's thread, so several may run at once.
    using CallObserver = std::function<void(const QString &method, const QVariant &result, qint64 micros)>;
    void setCallObserver(CallObserver observer);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
