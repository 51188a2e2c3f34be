#pragma once

#include "rpc/TlsClient.h"

#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <openssl/types.h>

typedef struct ssl_session_st SSL_SESSION;

// The files a server serves TLS with: its certificate and key, the site authority that signs
// the machines' certificates, and the authority's revocation list (optional).
struct TlsServerFiles {
    QString certificate;
    QString key;
    QString authority;
    QString revocations;
};

// What the server's side of TLS needs, loaded once; a new one is loaded to take a new
// revocation list, and connections that began under the old one keep it.
class TlsServerContext final {
public:
    // nullptr with the reason in *error.
    static std::shared_ptr<TlsServerContext> load(const TlsServerFiles &files, QString *error);
    ~TlsServerContext();
    TlsServerContext(const TlsServerContext &) = delete;
    TlsServerContext &operator=(const TlsServerContext &) = delete;

    SSL_CTX *handle() const { return m_ctx; }

private:
    explicit TlsServerContext(SSL_CTX *ctx) : m_ctx(ctx) {}
    SSL_CTX *m_ctx;
};

// A machine's side with OpenSSL (the plug-in's, and the tests'). Sessions are kept per
// server for resumption.
class TlsClientContext final : public TlsClient, public std::enable_shared_from_this<TlsClientContext> {
public:
    // As TlsClient::forFolder.
    static std::shared_ptr<TlsClientContext> forFolder(const QString &folder);
    ~TlsClientContext() override;
    TlsClientContext(const TlsClientContext &) = delete;
    TlsClientContext &operator=(const TlsClientContext &) = delete;

    QString refusal() const override { return m_refusal; }
    std::unique_ptr<TlsStream> open(int fd, const QString &address, quint16 port) override;
    SSL_CTX *handle() const { return m_ctx; }

    // The last session the server at peer handed out (a new reference), or nullptr.
    SSL_SESSION *session(const std::string &peer);
    void keep(const std::string &peer, SSL_SESSION *session); // takes the reference
    void forget(const std::string &peer);

private:
    TlsClientContext() = default;
    SSL_CTX *m_ctx = nullptr;
    QString m_refusal;
    std::mutex m_mutex;
    std::map<std::string, SSL_SESSION *> m_sessions;
};
