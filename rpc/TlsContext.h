#pragma once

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

// A machine's side: the site authority that must have signed the server's certificate, and
// the machine's own certificate and key. Sessions are kept per server for resumption.
class TlsClientContext final {
public:
    // The three files a machine keeps beside its Data.dat.
    static constexpr const char *AuthorityFile = "site-ca.pem";
    static constexpr const char *CertificateFile = "machine.pem";
    static constexpr const char *KeyFile = "machine.key";

    // nullptr when the folder holds no site authority (the link then stays plain). Otherwise
    // a context; when the machine's files are missing or unusable, refusal() says so and no
    // connection is attempted.
    static std::shared_ptr<TlsClientContext> forFolder(const QString &folder);
    ~TlsClientContext();
    TlsClientContext(const TlsClientContext &) = delete;
    TlsClientContext &operator=(const TlsClientContext &) = delete;

    // Why this machine cannot connect at all; empty when it can.
    QString refusal() const { return m_refusal; }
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
