/*
 * Runs TLS over a socket descriptor it is given, through a BIO of its own. A session comes from
 * forServer() or forClient(), which attach the socket and set the role; the caller then repeats
 * handshake() until it is done, and reads and writes after that. When the socket is not ready,
 * handshake() and read() report WantRead or WantWrite to the caller, while write() calls its wait
 * function and tries again. Other errors go through failed(), which on the client sets the failure
 * text and forgets the kept session.
 */
#include "rpc/tls/TlsSession.h"

#include "rpc/tls/TlsContext.h"
#include "rpc/tls/TlsErrors.h"

#include <cerrno>
#include <cstdint>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

namespace {

// Segments up to this size are joined into one record, as TLS cannot gather them.
constexpr qsizetype RecordSize = 16 * 1024;

// The socket under TLS, written with MSG_NOSIGNAL: a peer that went away must not end the
// process with SIGPIPE, as the library's own socket BIO would.
int socketOf(BIO *bio)
{
    return int(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
}

bool retryable()
{
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

int bioWrite(BIO *bio, const char *data, int size)
{
    BIO_clear_retry_flags(bio);
    const ssize_t n = ::send(socketOf(bio), data, size_t(size), MSG_NOSIGNAL);
    // The retry flag is what makes SSL_get_error() answer WANT_WRITE; without it a full socket
    // buffer would count as a failure.
    if (n < 0 && retryable())
        BIO_set_retry_write(bio);
    return int(n);
}

int bioRead(BIO *bio, char *data, int size)
{
    BIO_clear_retry_flags(bio);
    const ssize_t n = ::recv(socketOf(bio), data, size_t(size), 0);
    if (n < 0 && retryable())
        BIO_set_retry_read(bio);
    return int(n);
}

long bioControl(BIO *, int command, long, void *)
{
    // The library flushes the BIO during the handshake and takes 0 for a failure, so flush must
    // report success though nothing is buffered here.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

BIO_METHOD *socketMethod()
{
    static BIO_METHOD *const method = [] {
        BIO_METHOD *m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "wms socket");
        BIO_meth_set_write(m, bioWrite);
        BIO_meth_set_read(m, bioRead);
        BIO_meth_set_ctrl(m, bioControl);
        return m;
    }();
    return method;
}

bool attach(SSL *ssl, int fd)
{
    BIO *bio = BIO_new(socketMethod());
    if (!bio)
        return false;
    BIO_set_data(bio, reinterpret_cast<void *>(intptr_t(fd)));
    BIO_set_init(bio, 1);
    // Passing one BIO for both directions hands over its single reference, so SSL_free() frees it.
    // The method has no destroy callback, so the descriptor stays open.
    SSL_set_bio(ssl, bio, bio);
    return true;
}

} // namespace

TlsSession::TlsSession(SSL *ssl, bool client) : m_ssl(ssl), m_client(client) {}

TlsSession::~TlsSession()
{
    SSL_free(m_ssl);
}

std::unique_ptr<TlsSession> TlsSession::forServer(const std::shared_ptr<TlsServerContext> &context, int fd)
{
    SSL *ssl = SSL_new(context->handle());
    if (!ssl)
        return nullptr;
    std::unique_ptr<TlsSession> session(new TlsSession(ssl, false));
    session->m_serverContext = context;
    if (!attach(ssl, fd))
        return nullptr;
    SSL_set_accept_state(ssl);
    return session;
}

std::unique_ptr<TlsSession> TlsSession::forClient(const std::shared_ptr<TlsClientContext> &context, int fd,
                                                  const QString &address, quint16 port)
{
    ERR_clear_error();
    SSL *ssl = SSL_new(context->handle());
    if (!ssl)
        return nullptr;
    std::unique_ptr<TlsSession> session(new TlsSession(ssl, true));
    session->m_clientContext = context;
    session->m_peer = address.toStdString() + ':' + std::to_string(port);
    // The address in the account set is what the server's certificate must name.
    X509_VERIFY_PARAM *param = SSL_get0_param(ssl);
    // Takes a numeric IP address only; a host name makes the call fail and gives nullptr.
    if (!attach(ssl, fd) || X509_VERIFY_PARAM_set1_ip_asc(param, address.toLatin1().constData()) != 1)
        return nullptr;
    // keepSession() reads this pointer; the string does not move, as the session lives on the heap
    // and cannot be copied.
    SSL_set_app_data(ssl, &session->m_peer);
    if (SSL_SESSION *kept = context->session(session->m_peer)) {
        SSL_set_session(ssl, kept);
        SSL_SESSION_free(kept);
    }
    SSL_set_connect_state(ssl);
    return session;
}

void TlsSession::failed(int result)
{
    if (m_client) {
        m_failure = TlsErrors::clientFailure(m_ssl, result);
        // A session of a server that refused us is not offered again.
        m_clientContext->forget(m_peer);
    } else {
        ERR_clear_error();
    }
}

TlsSession::Step TlsSession::handshake()
{
    // SSL_get_error() also looks at the thread's queue, where an error left by another connection
    // would turn a plain wait into a failure.
    ERR_clear_error();
    const int result = SSL_do_handshake(m_ssl);
    if (result == 1)
        return Step::Done;
    switch (SSL_get_error(m_ssl, result)) {
    case SSL_ERROR_WANT_READ:
        return Step::WantRead;
    case SSL_ERROR_WANT_WRITE:
        return Step::WantWrite;
    default:
        failed(result);
        return Step::Failed;
    }
}

// Returns the bytes read, -1 with *wait set when the socket is not ready, or 0 when the stream is
// over, by an orderly close or an error.
qint64 TlsSession::read(char *buffer, qint64 size, Step *wait)
{
    ERR_clear_error();
    size_t got = 0;
    const int result = SSL_read_ex(m_ssl, buffer, size_t(size), &got);
    if (result == 1)
        return qint64(got);
    switch (SSL_get_error(m_ssl, result)) {
    case SSL_ERROR_WANT_READ:
        *wait = Step::WantRead;
        return -1;
    case SSL_ERROR_WANT_WRITE:
        *wait = Step::WantWrite;
        return -1;
    default:
        failed(result);
        return 0;
    }
}

bool TlsSession::writeAll(const char *data, qsizetype size, const Wait &wait)
{
    while (size > 0) {
        ERR_clear_error();
        size_t sent = 0;
        const int result = SSL_write_ex(m_ssl, data, size_t(size), &sent);
        if (result == 1) {
            data += sent;
            size -= qsizetype(sent);
            continue;
        }
        const int kind = SSL_get_error(m_ssl, result);
        if (kind == SSL_ERROR_WANT_WRITE || kind == SSL_ERROR_WANT_READ) {
            if (!wait(kind == SSL_ERROR_WANT_READ ? Step::WantRead : Step::WantWrite))
                return false;
            // The same data and size are passed again, as SSL_write_ex requires after a wait.
            continue;
        }
        failed(result);
        return false;
    }
    return true;
}

bool TlsSession::write(const Wire::Segments &segments, const Wait &wait)
{
    // An earlier call can leave its last bytes here, sent or failed.
    m_joined.clear();
    for (const QByteArray &segment : segments) {
        // Sizes 100, 20000 and 50 give three writeAll() calls: 100 is held, then goes out before
        // 20000 to keep the order, and 50 is sent after the loop. Two segments of 10000 go out
        // joined as 20000.
        if (segment.size() < RecordSize) {
            m_joined.append(segment);
            if (m_joined.size() < RecordSize)
                continue;
        } else if (!m_joined.isEmpty()) {
            if (!writeAll(m_joined.constData(), m_joined.size(), wait))
                return false;
            m_joined.clear();
        }
        const QByteArray &out = m_joined.isEmpty() ? segment : m_joined;
        if (!writeAll(out.constData(), out.size(), wait))
            return false;
        m_joined.clear();
    }
    const bool ok = m_joined.isEmpty() || writeAll(m_joined.constData(), m_joined.size(), wait);
    if (m_joined.capacity() > 4 * RecordSize)
        m_joined = QByteArray();
    return ok;
}

bool TlsSession::hasPending() const
{
    // Decrypted bytes held by the library do not make the socket readable, so a caller that polls
    // must ask here first.
    return SSL_pending(m_ssl) > 0;
}

bool TlsSession::peerStillTrusted(const TlsServerContext &context) const
{
    X509 *peer = SSL_get0_peer_certificate(m_ssl);
    X509_STORE_CTX *check = X509_STORE_CTX_new();
    // The chain OpenSSL returns on the server side lacks the peer's own certificate, so that is
    // passed separately. A missing certificate or a failed allocation counts as not trusted.
    const bool trusted = peer && check
                         && X509_STORE_CTX_init(check, SSL_CTX_get_cert_store(context.handle()), peer,
                                                SSL_get_peer_cert_chain(m_ssl)) == 1
                         && X509_STORE_CTX_set_purpose(check, X509_PURPOSE_SSL_CLIENT) == 1
                         && X509_verify_cert(check) == 1;
    X509_STORE_CTX_free(check);
    ERR_clear_error();
    return trusted;
}

bool TlsSession::resumed() const
{
    return SSL_session_reused(m_ssl) == 1;
}

void TlsSession::closeNotify()
{
    ERR_clear_error();
    // Sends the closing alert without waiting for the peer's.
    SSL_shutdown(m_ssl);
    ERR_clear_error();
}
