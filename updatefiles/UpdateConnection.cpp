#include "updatefiles/UpdateConnection.h"

#include "platform/AppDir.h"
#include "rpc/SocketConnection.h"
#include "rpc/TlsClient.h"
#include "updatefiles/UpdateFiles.h"

std::unique_ptr<TSocketConnection> NewUpdateConnection(const UpdateServerConfig &config)
{
    const int port = config.portNumber();
    auto link = std::make_unique<TSocketConnection>();
    link->LoginPrompt = false;
    link->Close();
    link->Address = config.server;
    link->ServerGUID = config.serverGuid;
    link->ServerName = config.serverName;
    link->Port = port;
    // The machine's enrolment beside Data.dat: then the update server is asked over TLS too.
    link->Tls = TlsClient::forFolder(AppDir::path());
    // A hung update server must not hold the login for the link's usual ten minutes.
    link->callTimeoutMinutes = 1;
    return link;
}
