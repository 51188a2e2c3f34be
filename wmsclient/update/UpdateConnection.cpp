#include "wmsclient/update/UpdateConnection.h"

#include "rpc/SocketConnection.h"
#include "wmsclient/update/UpdateFiles.h"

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
    // A hung update server must not hold the login for the link's usual ten minutes.
    link->callTimeoutMinutes = 1;
    return link;
}
