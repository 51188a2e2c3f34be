#pragma once

#include <QByteArray>
#include <QList>
#include <QVarLengthArray>
#include <climits>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>

// Small pieces shared by the client's and the server's sockets.
namespace SocketParts {

// The segments of a frame, sent by gathered sends until all have gone.
class GatheredSend final {
public:
    template<typename Segments>
    explicit GatheredSend(const Segments &segments)
    {
        for (const QByteArray &s : segments)
            m_pieces.append({const_cast<char *>(s.constData()), size_t(s.size())});
        m_next = m_pieces.data();
        m_left = m_pieces.size();
    }
    bool done() const { return m_left == 0; }
    // One send; moves past what it took. As sendmsg: -1 with errno.
    ssize_t sendOnce(int fd, int flags = 0)
    {
        // One piece (most messages) goes by a plain send: the kernel takes no vector in.
        ssize_t n = 0;
        if (m_left == 1) {
            n = ::send(fd, m_next->iov_base, m_next->iov_len, MSG_NOSIGNAL | flags);
        } else {
            msghdr message{};
            message.msg_iov = m_next;
            message.msg_iovlen = size_t(qMin<qsizetype>(m_left, IOV_MAX));
            n = ::sendmsg(fd, &message, MSG_NOSIGNAL | flags);
        }
        if (n < 0)
            return n;
        size_t sent = size_t(n);
        while (m_left > 0 && sent >= m_next->iov_len) { // empty pieces go too
            sent -= m_next->iov_len;
            ++m_next;
            --m_left;
        }
        if (m_left > 0) {
            m_next->iov_base = static_cast<char *>(m_next->iov_base) + sent;
            m_next->iov_len -= sent;
        }
        return n;
    }

private:
    QVarLengthArray<iovec, 8> m_pieces;
    iovec *m_next = nullptr;
    qsizetype m_left = 0;
};

} // namespace SocketParts
