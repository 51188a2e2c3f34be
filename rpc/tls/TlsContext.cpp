/*
 * Sets up the OpenSSL contexts for both ends of a connection and keeps the client's sessions for
 * resumption. The server's load() returns a finished context or nullptr with the reason, while the
 * client's forFolder() records a problem with the files as a refusal in the context it returns. On
 * the client, OpenSSL hands a new session to keepSession(), which finds the context and the peer
 * through app data and stores it in a map under a mutex. TlsSession offers it on the next
 * connection and drops it after a failure.
 */
#include "rpc/tls/TlsContext.h"

#include "rpc/TlsTexts.h"
#include "rpc/tls/TlsErrors.h"
#include "rpc/tls/TlsSession.h"

#include <QDir>
#include <QFileInfo>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

using namespace Qt::StringLiterals;

namespace {

// Both ends speak TLS 1.3 alone, with the library's ciphers.
SSL_CTX *newContext(const SSL_METHOD *method)
{
    SSL_CTX *ctx = SSL_CTX_new(method);
    if (ctx) {
        SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
        SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION);
        // With partial writes SSL_write_ex may return after a part of the data, and
        // TlsSession::writeAll() goes on from there; the other mode lets a retry come from a
        // different buffer address.
        SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    }
    return ctx;
}

QByteArray fileName(const QString &path)
{
    return QFile::encodeName(path);
}

bool loadOwn(SSL_CTX *ctx, const QString &certificate, const QString &key)
{
    return SSL_CTX_use_certificate_chain_file(ctx, fileName(certificate).constData()) == 1
           && SSL_CTX_use_PrivateKey_file(ctx, fileName(key).constData(), SSL_FILETYPE_PEM) == 1
           && SSL_CTX_check_private_key(ctx) == 1;
}

// Called by OpenSSL for a new session, which in TLS 1.3 arrives in a ticket after the handshake,
// so during a later read. Returning 0 leaves the reference with the library.
int keepSession(SSL *ssl, SSL_SESSION *session)
{
    auto *context = static_cast<TlsClientContext *>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    const auto *peer = static_cast<const std::string *>(SSL_get_app_data(ssl));
    if (!context || !peer)
        return 0;
    context->keep(*peer, session);
    return 1; // the reference is ours now
}

} // namespace

std::shared_ptr<TlsServerContext> TlsServerContext::load(const TlsServerFiles &files, QString *error)
{
    ERR_clear_error();
    SSL_CTX *ctx = newContext(TLS_server_method());
    const auto fail = [&](const QString &what) {
        *error = u"%1: %2"_s.arg(what, TlsErrors::libraryError());
        // Runs after the error text is taken from the queue, and accepts the null of a failed
        // newContext().
        SSL_CTX_free(ctx);
        return nullptr;
    };
    if (!ctx)
        return fail(u"cannot set up TLS"_s);
    if (!loadOwn(ctx, files.certificate, files.key))
        return fail(u"cannot use the certificate %1 with the key %2"_s.arg(files.certificate, files.key));
    if (SSL_CTX_load_verify_locations(ctx, fileName(files.authority).constData(), nullptr) != 1)
        return fail(u"cannot read the site authority %1"_s.arg(files.authority));
    // The names tell clients which certificates to offer; verification does not use them. The
    // context takes ownership of the list.
    if (STACK_OF(X509_NAME) *names = SSL_load_client_CA_file(fileName(files.authority).constData()))
        SSL_CTX_set_client_CA_list(ctx, names);
    if (!files.revocations.isEmpty()) {
        X509_STORE *store = SSL_CTX_get_cert_store(ctx);
        X509_LOOKUP *lookup = X509_STORE_add_lookup(store, X509_LOOKUP_file());
        if (!lookup || X509_load_crl_file(lookup, fileName(files.revocations).constData(), X509_FILETYPE_PEM) < 1)
            return fail(u"cannot read the revocation list %1"_s.arg(files.revocations));
        // From here on a client's certificate also fails when no list from its issuer is found,
        // not just when it is listed.
        X509_STORE_set_flags(store, X509_V_FLAG_CRL_CHECK);
    }
    // Only machines the site enrolled: a client without a certificate of its authority fails.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    // One ticket per connection: a link reopens one at a time, and each ticket costs an
    // encryption of the session.
    SSL_CTX_set_num_tickets(ctx, 1);
    static const unsigned char idContext[] = "wms-appserver";
    // A server that asks for client certificates needs this id, or resumption attempts fail. The -
    // 1 drops the closing NUL: 14 bytes become 13.
    SSL_CTX_set_session_id_context(ctx, idContext, sizeof idContext - 1);
    return std::shared_ptr<TlsServerContext>(new TlsServerContext(ctx));
}

TlsServerContext::~TlsServerContext()
{
    SSL_CTX_free(m_ctx);
}

std::shared_ptr<TlsClientContext> TlsClientContext::forFolder(const QString &folder)
{
    const QDir dir(folder);
    const QString authority = dir.filePath(QString::fromLatin1(AuthorityFile));
    if (!QFileInfo::exists(authority))
        return nullptr;
    std::shared_ptr<TlsClientContext> context(new TlsClientContext);
    const QString certificate = dir.filePath(QString::fromLatin1(CertificateFile));
    const QString key = dir.filePath(QString::fromLatin1(KeyFile));
    ERR_clear_error();
    SSL_CTX *ctx = newContext(TLS_client_method());
    context->m_ctx = ctx;
    // The first problem found wins, and the order matters: loadOwn() needs a ctx that exists, and
    // the expiry check reads the certificate loadOwn() has put there.
    if (!QFileInfo::exists(certificate) || !QFileInfo::exists(key))
        context->m_refusal = TlsTexts::notEnrolled();
    else if (!ctx || SSL_CTX_load_verify_locations(ctx, fileName(authority).constData(), nullptr) != 1)
        context->m_refusal = TlsTexts::authorityUnreadable();
    else if (!loadOwn(ctx, certificate, key))
        context->m_refusal = TlsTexts::machineUnreadable();
    else if (X509_cmp_current_time(X509_get0_notAfter(SSL_CTX_get0_certificate(ctx))) < 0)
        context->m_refusal = TlsTexts::machineExpired();
    ERR_clear_error();
    if (!ctx)
        return context;
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    // A plain pointer without a reference; it stays valid because each TlsSession holds its
    // context by shared_ptr.
    SSL_CTX_set_app_data(ctx, context.get());
    // Client caching must be on for the new-session callback to run; NO_INTERNAL_STORE leaves
    // m_sessions as the sole store.
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(ctx, keepSession);
    return context;
}

std::unique_ptr<TlsStream> TlsClientContext::open(int fd, const QString &address, quint16 port)
{
    return TlsSession::forClient(shared_from_this(), fd, address, port);
}

TlsClientContext::~TlsClientContext()
{
    for (auto &[peer, session] : m_sessions)
        SSL_SESSION_free(session);
    SSL_CTX_free(m_ctx);
}

SSL_SESSION *TlsClientContext::session(const std::string &peer)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_sessions.find(peer);
    if (it == m_sessions.end())
        return nullptr;
    // Taken under the lock, since keep() or forget() on another thread could otherwise free the
    // session first. The caller must free this reference.
    SSL_SESSION_up_ref(it->second);
    return it->second;
}

void TlsClientContext::keep(const std::string &peer, SSL_SESSION *session)
{
    std::lock_guard lock(m_mutex);
    SSL_SESSION *&slot = m_sessions[peer];
    if (slot)
        SSL_SESSION_free(slot);
    slot = session;
}

void TlsClientContext::forget(const std::string &peer)
{
    std::lock_guard lock(m_mutex);
    if (const auto it = m_sessions.find(peer); it != m_sessions.end()) {
        // Releases the map's reference alone; a connection using the session has its own.
        SSL_SESSION_free(it->second);
        m_sessions.erase(it);
    }
}
