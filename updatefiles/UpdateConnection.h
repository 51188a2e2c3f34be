#pragma once

#include <memory>

class TSocketConnection;
struct UpdateServerConfig;

// A connection of its own to the update server named by data.ini, set up but not yet open:
// login prompt off, then address, object and port, and TLS when the machine's site files lie
// in the program's folder. Raises EConvertError for a port that is not a number.
std::unique_ptr<TSocketConnection> NewUpdateConnection(const UpdateServerConfig &config);
