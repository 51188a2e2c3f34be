#pragma once

#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// Raw sockets on 127.0.0.1 for tests that speak below the link: connections that never
// send, and a listener for a relay of the test's own.
namespace LoopbackSockets {

inline sockaddr_in address(int port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(quint16(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return to;
}

// A blocking connected socket, or -1.
inline int connectTo(int port)
{
    const sockaddr_in to = address(port);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A listening socket on a free port (*port), or -1.
inline int listenOn(int *port)
{
    sockaddr_in at = address(0);
    socklen_t length = sizeof at;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 || ::listen(fd, 16) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&at), &length) != 0)
        return -1;
    *port = ntohs(at.sin_port);
    return fd;
}

// Connections that send nothing, connected without waiting.
class Silent final {
public:
    ~Silent()
    {
        for (int fd : m_fds)
            ::close(fd);
    }
    bool open(int port, int count)
    {
        const sockaddr_in to = address(port);
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return false;
            m_fds.push_back(fd);
            if (::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0 && errno != EINPROGRESS)
                return false;
        }
        return true;
    }
    void add(int fd) { m_fds.push_back(fd); }
    int count() const { return int(m_fds.size()); }
    // How many the server has closed: they turn readable (end of stream) or fail.
    int closedByServer() const
    {
        std::vector<pollfd> polls;
        for (int fd : m_fds)
            polls.push_back({fd, POLLIN, 0});
        ::poll(polls.data(), polls.size(), 0);
        return int(std::count_if(polls.begin(), polls.end(), [](const pollfd &p) { return p.revents != 0; }));
    }

private:
    std::vector<int> m_fds;
};

} // namespace LoopbackSockets
