/*
 * Supplies the fixed Chinese wording for failures on the machine's side, the server's side or the
 * link itself, through functions that keep no state and need no call order.
 */
#include "rpc/TlsTexts.h"

#include "rpc/TlsClient.h"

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
QString TlsTexts::pluginUnavailable()
{
    // %1 becomes “wms-tls.so”, taken from the constant so the message follows a rename; the name
    // must stay Latin-1, as QLatin1StringView reads one character per byte.
    return u"无法加载加密连接组件“%1”或它所需的OpenSSL库，无法连接服务器！"_s.arg(QLatin1StringView(TlsClient::PluginFile));
}
