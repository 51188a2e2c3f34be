#pragma once

#include "rpc/Wire.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>

class TlsClient;

// The socket connection to a remote server object (stands for TSocketConnection): one TCP
// connection, opened synchronously, over which methods are called by name with arguments
// by position. Values are null, qint64, double, bool, QString, QByteArray (byte string,
// also a data packet) and QVariantList (a variant array).
//
// Failures: ESocketConnectionError for the transport (refused, lost, timed out, a server
// that refuses the object), EInterpreterError for a reply that is not a valid answer,
// ERemoteError for an error the server raised inside the method (the link stays up).
class TSocketConnection : public QObject {
    Q_OBJECT
public:
    explicit TSocketConnection(QObject *parent = nullptr);
    ~TSocketConnection() override;

    QString Address;    // numeric IP address
    int Port = 211;
    QString ServerGUID; // "{...}"
    QString ServerName; // "QvWMSServer.QvWMSService"
    bool LoginPrompt = false;
    // When set, the link is TLS: the server must prove itself to the site authority and
    // this machine presents its certificate. A context that refuses (a machine not
    // enrolled) fails every opening before anything is sent.
    std::shared_ptr<TlsClient> Tls;

    int connectTimeoutSeconds = 10;
    int callTimeoutMinutes = 10;
    // Finer bounds (tests); when positive they replace the two above.
    int connectTimeoutMs = 0;
    int callTimeoutMs = 0;

    bool Connected() const;
    // true opens the connection (synchronously; raises on failure), false closes it.
    void SetConnected(bool value);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    // Calls a method of the server object and waits for its answer. args are replaced by
    // the values the server left in them, as by-reference arguments come back.
    QVariant Call(const QString &method, QVariantList &args);
    // The same; when the answer streams a byte string argument, its pieces go to sink as
    // they arrive and the argument comes back as an empty byte string with *sunk set to its
    // index (else -1). What the sink raises closes the link and goes on to the caller.
    QVariant Call(const QString &method, QVariantList &args, Wire::PieceSink *sink, int *sunk);

Q_SIGNALS:
    void connectedChanged(bool connected);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
