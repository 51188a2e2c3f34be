#pragma once

#include "rpc/Wire.h"

#include <QString>
#include <functional>
#include <memory>
#include <openssl/types.h>
#include <string>

class TlsClientContext;
class TlsServerContext;

// One TLS 1.3 connection over a connected socket that the caller owns and closes. Works on
// blocking sockets bounded by their timeouts (the client) and on non-blocking ones (the
// server): a step that would wait says what for, and the caller waits and calls again.
class TlsSession final {
public:
    enum class Step { Done, WantRead, WantWrite, Failed };
    // Called when a write must wait for the socket; false gives up.
    using Wait = std::function<bool(Step)>;

    static std::unique_ptr<TlsSession> forServer(const std::shared_ptr<TlsServerContext> &context, int fd);
    // The server's certificate must name address; a session kept from the last connection
    // to address:port is offered for resumption.
    static std::unique_ptr<TlsSession> forClient(const std::shared_ptr<TlsClientContext> &context, int fd,
                                                 const QString &address, quint16 port);
    ~TlsSession();
    TlsSession(const TlsSession &) = delete;
    TlsSession &operator=(const TlsSession &) = delete;

    Step handshake();
    // Bytes read (> 0); 0 when the connection ended or failed (failure() says why); -1 when
    // it would wait, with what for in *wait.
    qint64 read(char *buffer, qint64 size, Step *wait);
    // Sends the segments whole, small ones joined into records; false when the connection
    // failed or wait gave up.
    bool write(const Wire::Segments &segments, const Wait &wait);
    // Decrypted bytes the socket will not announce again.
    bool hasPending() const;
    // Whether the peer's certificate still verifies against context (its authority and
    // revocation list), as a handshake under it would check.
    bool peerStillTrusted(const TlsServerContext &context) const;
    // Whether the last handshake resumed an earlier session.
    bool resumed() const;
    // Why the last step failed, for a clerk (the machine's side).
    QString failure() const { return m_failure; }
    // Ends the session politely where the socket takes it at once.
    void closeNotify();

private:
    TlsSession(SSL *ssl, bool client);
    bool writeAll(const char *data, qsizetype size, const Wait &wait);
    void failed(int result);

    SSL *m_ssl;
    bool m_client;
    std::string m_peer; // address:port, the key of the kept session
    std::shared_ptr<TlsClientContext> m_clientContext;
    std::shared_ptr<TlsServerContext> m_serverContext;
    QByteArray m_joined;
    QString m_failure;
};
