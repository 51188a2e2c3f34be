#pragma once

#include <QString>

// config.ini in the program's folder, section MessageClient: where the message server is.
namespace MessageClientConfig {

inline constexpr auto Section = "MessageClient";
inline constexpr auto HostKey = "host";
inline constexpr auto PortKey = "Port";
inline constexpr auto DefaultHost = "127.0.0.1";
inline constexpr auto DefaultPort = "20110901";

QString fileName();
bool exists();
// The texts as stored, with the defaults for a missing file or key.
QString readHost();
QString readPortText();
void write(const QString &host, const QString &portText);

// The TCP port of a Port text: its integer value reduced to the low 16 bits. Raises
// EConvertError for a text that is not an integer.
quint16 portOf(const QString &portText);

} // namespace MessageClientConfig
