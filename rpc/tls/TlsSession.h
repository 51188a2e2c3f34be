#pragma once

#include "rpc/TlsStream.h"

#include <memory>
#include <openssl/types.h>
#include <string>

class TlsClientContext;
class TlsServerContext;

// A TLS stream with OpenSSL, on either side.
class TlsSession final : public TlsStream {
public:
    static std::unique_ptr<TlsSession> forServer(const std::shared_ptr<TlsServerContext> &context, int fd);
    // The server's certificate must name address; a session kept from the last connection
    // to address:port is offered for resumption.
    static std::unique_ptr<TlsSession> forClient(const std::shared_ptr<TlsClientContext> &context, int fd,
                                                 const QString &address, quint16 port);
    ~TlsSession() override;
    TlsSession(const TlsSession &) = delete;
    TlsSession &operator=(const TlsSession &) = delete;

    Step handshake() override;
    qint64 read(char *buffer, qint64 size, Step *wait) override;
    bool write(const Wire::Segments &segments, const Wait &wait) override;
    bool hasPending() const override;
    bool resumed() const override;
    QString failure() const override { return m_failure; }
    void closeNotify() override;
    // Whether the peer's certificate still verifies against context (its authority and
    // revocation list), as a handshake under it would check.
    bool peerStillTrusted(const TlsServerContext &context) const;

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
