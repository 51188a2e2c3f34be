#include "rpc/TlsTexts.h"

#include "platform/SystemErrors.h"

#include <cerrno>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

using namespace Qt::StringLiterals;

QString TlsTexts::notEnrolled() { return u"本机尚未登记，无法连接服务器！"_s; }
QString TlsTexts::authorityUnreadable() { return u"本机的站点证书无法读取，无法连接服务器！"_s; }
QString TlsTexts::machineUnreadable() { return u"本机证书或密钥无法读取，无法连接服务器！"_s; }
QString TlsTexts::machineExpired() { return u"本机证书已过期，无法连接服务器！"_s; }
QString TlsTexts::machineRevoked() { return u"本机证书已被吊销，无法连接服务器！"_s; }
QString TlsTexts::machineRejected() { return u"服务器不接受本机证书，无法连接服务器！"_s; }
QString TlsTexts::serverUnverified() { return u"服务器证书无法验证，连接已拒绝！"_s; }
QString TlsTexts::serverNameMismatch() { return u"服务器证书与服务器地址不符，连接已拒绝！"_s; }
QString TlsTexts::serverClosed() { return u"服务器关闭了连接"_s; }
QString TlsTexts::failed() { return u"加密连接失败，连接已拒绝！"_s; }

QString TlsTexts::clientFailure(SSL *ssl, int result)
{
    const int kind = SSL_get_error(ssl, result);
    const unsigned long error = ERR_peek_error();
    const int savedErrno = errno;
    ERR_clear_error();
    if (kind == SSL_ERROR_ZERO_RETURN)
        return serverClosed();
    if (kind == SSL_ERROR_SYSCALL && error == 0)
        return savedErrno == 0 ? serverClosed() : SystemErrorText(savedErrno);
    if (ERR_GET_LIB(error) != ERR_LIB_SSL)
        return failed();
    const int reason = ERR_GET_REASON(error);
    if (reason == SSL_R_CERTIFICATE_VERIFY_FAILED) {
        const long verify = SSL_get_verify_result(ssl);
        return verify == X509_V_ERR_IP_ADDRESS_MISMATCH || verify == X509_V_ERR_HOSTNAME_MISMATCH
                   ? serverNameMismatch()
                   : serverUnverified();
    }
    if (reason == SSL_R_UNEXPECTED_EOF_WHILE_READING)
        return serverClosed();
    // The server's alerts about this machine's certificate.
    switch (reason - SSL_AD_REASON_OFFSET) {
    case SSL_AD_CERTIFICATE_REVOKED:
        return machineRevoked();
    case SSL_AD_CERTIFICATE_EXPIRED:
        return machineExpired();
    case SSL_AD_UNKNOWN_CA:
    case SSL_AD_BAD_CERTIFICATE:
    case SSL_AD_CERTIFICATE_UNKNOWN:
    case SSL_AD_UNSUPPORTED_CERTIFICATE:
    case SSL_AD_CERTIFICATE_REQUIRED:
    case SSL_AD_ACCESS_DENIED:
        return machineRejected();
    default:
        return failed();
    }
}

QString TlsTexts::libraryError()
{
    const unsigned long error = ERR_get_error();
    ERR_clear_error();
    if (error == 0)
        return u"unknown"_s;
    char text[256];
    ERR_error_string_n(error, text, sizeof text);
    return QString::fromLatin1(text);
}
