/*
 * Runs selects over the shell's link or a link of the caller's own. Both sources pass the result
 * code to check, so a normal return means the code was zero.
 */
#include "wmsclient/cache/CacheSource.h"

#include "platform/Errors.h"
#include "rpc/SocketConnection.h"
#include "wmsclient/serverlink/WMSDMServer.h"
#include "wmsclient/serverlink/RemoteCalls.h"

namespace {

void check(int code)
{
    if (code != 0)
        throw Exception(ResultMessage(code));
}

} // namespace

QByteArray ShellLinkSource::select(const QString &sql)
{
    QByteArray packet;
    check(RemoteSelectPacket(packet, sql));
    return packet;
}

// When check raises, the file is left uncommitted, since committing is the caller's step after a
// normal return.
void ShellLinkSource::selectTo(PacketFile::Writer &file, const QString &sql)
{
    check(RemoteSelectDataTo(file, sql));
}

QByteArray OwnLinkSource::select(const QString &sql)
{
    QByteArray packet;
    check(SelectDataOn(m_link, packet, sql));
    return packet;
}

void OwnLinkSource::selectTo(PacketFile::Writer &file, const QString &sql)
{
    check(SelectDataToOn(m_link, file, sql));
}

void OpenOwnLink(TSocketConnection &link, const QString &address, int port,
                 std::shared_ptr<TlsClient> tls)
{
    // The address, TLS context and server identity must be in place before Open uses them.
    link.Address = address;
    link.Port = port;
    link.Tls = std::move(tls);
    link.ServerName = TWMSDMSERVER::ServerName;
    link.ServerGUID = TWMSDMSERVER::ServerGUID;
    link.Open();
}
