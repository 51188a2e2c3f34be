#pragma once

#include <QString>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>

// A numeric IPv4 or IPv6 address as the client's socket calls take it. Parsed here rather
// than by the toolkit's network module, which would load a dozen libraries at every start of
// the shell. Accepts what that module accepts for a numeric address: IPv4 in the forms of
// inet_aton, IPv6 with an optional %scope (a numeric scope is used, a name counts as none).
class NumericAddress final {
public:
    static std::optional<NumericAddress> parse(const QString &text);

    // The socket address with this port; returns its length.
    socklen_t socketAddress(quint16 port, sockaddr_storage *storage) const;
    // The canonical text (lower-case, compressed IPv6), as a key for the server.
    QString toString() const;

private:
    NumericAddress() = default;
    int m_family = AF_INET;
    in_addr m_v4{};
    in6_addr m_v6{};
    QString m_scope;
};
