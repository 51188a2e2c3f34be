/*
 * Turns OpenSSL's failures into text: for the client the kind of SSL error is looked at first,
 * then the oldest queued error, then the verification result or the alert the server sent. Both
 * functions empty the thread's error queue, so a reason can be read only once.
 */
#include "rpc/tls/TlsErrors.h"

#include "platform/SystemErrors.h"
#include "rpc/TlsTexts.h"

#include <cerrno>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

using namespace Qt::StringLiterals;

QString TlsErrors::clientFailure(SSL *ssl, int result)
{
    // SSL_get_error() reads the error queue itself, so it must run before ERR_clear_error(); errno
    // is saved before later calls can change it.
    const int kind = SSL_get_error(ssl, result);
    const unsigned long error = ERR_peek_error();
    const int savedErrno = errno;
    ERR_clear_error();
    if (kind == SSL_ERROR_ZERO_RETURN)
        return TlsTexts::serverClosed();
    if (kind == SSL_ERROR_SYSCALL && error == 0)
        return savedErrno == 0 ? TlsTexts::serverClosed() : SystemErrorText(savedErrno);
    if (ERR_GET_LIB(error) != ERR_LIB_SSL)
        return TlsTexts::failed();
    const int reason = ERR_GET_REASON(error);
    if (reason == SSL_R_CERTIFICATE_VERIFY_FAILED) {
        const long verify = SSL_get_verify_result(ssl);
        return verify == X509_V_ERR_IP_ADDRESS_MISMATCH || verify == X509_V_ERR_HOSTNAME_MISMATCH
                   ? TlsTexts::serverNameMismatch()
                   : TlsTexts::serverUnverified();
    }
    if (reason == SSL_R_UNEXPECTED_EOF_WHILE_READING)
        return TlsTexts::serverClosed();
    // The server's alerts about this machine's certificate.
    switch (reason - SSL_AD_REASON_OFFSET) {
    // OpenSSL reports a received alert as an offset of 1000 plus its number: alert 44, revoked,
    // comes as reason 1044, and the subtraction gives 44 again.
    case SSL_AD_CERTIFICATE_REVOKED:
        return TlsTexts::machineRevoked();
    case SSL_AD_CERTIFICATE_EXPIRED:
        return TlsTexts::machineExpired();
    case SSL_AD_UNKNOWN_CA:
    case SSL_AD_BAD_CERTIFICATE:
    case SSL_AD_CERTIFICATE_UNKNOWN:
    case SSL_AD_UNSUPPORTED_CERTIFICATE:
    case SSL_AD_CERTIFICATE_REQUIRED:
    case SSL_AD_ACCESS_DENIED:
        return TlsTexts::machineRejected();
    default:
        return TlsTexts::failed();
    }
}

QString TlsErrors::libraryError()
{
    const unsigned long error = ERR_get_error();
    ERR_clear_error();
    if (error == 0)
        return u"unknown"_s;
    char text[256];
    ERR_error_string_n(error, text, sizeof text);
    return QString::fromLatin1(text);
}
