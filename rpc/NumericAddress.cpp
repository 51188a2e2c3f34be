/*
 * Parses address text once into binary, from which the socket address and the canonical text are
 * both made; the family set while parsing decides which of the two binary fields they read.
 */
#include "rpc/NumericAddress.h"

#include <algorithm>
#include <arpa/inet.h>

using namespace Qt::StringLiterals;

std::optional<NumericAddress> NumericAddress::parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    // inet_aton stops at white space or a nul and takes what came before: the whole text must count.
    if (trimmed.isEmpty()
        || std::any_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c.isSpace() || c.isNull(); }))
        return std::nullopt;
    NumericAddress address;
    if (trimmed.contains(u':')) {
        const qsizetype percent = trimmed.indexOf(u'%');
        // Without a '%' percent is -1, and left(-1) is the whole text.
        const QByteArray bytes = trimmed.left(percent).toLatin1();
        // A '%' with nothing after it, as in fe80::1%, is refused.
        if (percent == 0 || percent + 1 == trimmed.size() || inet_pton(AF_INET6, bytes.constData(), &address.m_v6) != 1)
            return std::nullopt;
        address.m_family = AF_INET6;
        if (percent > 0)
            address.m_scope = trimmed.mid(percent + 1);
        return address;
    }
    // Latin-1 turns every other character into '?', which inet_aton refuses.
    if (inet_aton(trimmed.toLatin1().constData(), &address.m_v4) == 0)
        return std::nullopt;
    return address;
}

socklen_t NumericAddress::socketAddress(quint16 port, sockaddr_storage *storage) const
{
    *storage = {};
    if (m_family == AF_INET6) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        in6->sin6_addr = m_v6;
        // fe80::1%2 gives 2; for fe80::1%eth0 toUInt fails and yields 0.
        in6->sin6_scope_id = m_scope.toUInt();
        return sizeof *in6;
    }
    auto *in4 = reinterpret_cast<sockaddr_in *>(storage);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(port);
    in4->sin_addr = m_v4;
    return sizeof *in4;
}

QString NumericAddress::toString() const
{
    char text[INET6_ADDRSTRLEN] = {};
    if (m_family == AF_INET6) {
        inet_ntop(AF_INET6, &m_v6, text, sizeof text);
        const QString base = QString::fromLatin1(text);
        // The scope comes back as written, so fe80::1%eth0 and fe80::1 differ here though their
        // socket addresses are equal.
        return m_scope.isEmpty() ? base : base + u'%' + m_scope;
    }
    // Short IPv4 forms come out in full: 127.1 as 127.0.0.1.
    inet_ntop(AF_INET, &m_v4, text, sizeof text);
    return QString::fromLatin1(text);
}
