/*
 * Relays bytes between one client at a time and the target port on its own thread, and drops the
 * connection when a countdown of client messages runs out. The constructor opens the listener and
 * the wake pipe before it starts the thread; run accepts and relay copies. The countdown and the
 * cut flag are atomic because other threads may use them while the relay runs.
 */
#include "support/LinkCutter.h"

#include <QByteArray>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

LinkCutter::LinkCutter(int targetPort)
    : m_target(targetPort)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(m_listener, 4);
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    if (::pipe(m_wake) != 0)
        m_wake[0] = m_wake[1] = -1;
    start();
}

LinkCutter::~LinkCutter()
{
    // The byte is never read, so the pipe stays readable and ends first the poll in relay, then
    // the one in run.
    if (m_wake[1] >= 0)
        (void)::write(m_wake[1], "x", 1);
    // The thread still polls these descriptors, so it must finish before they are closed.
    wait();
    for (int fd : {m_listener, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

void LinkCutter::run()
{
    for (;;) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || fds[1].revents)
            return;
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            continue;
        relay(client);
        ::close(client);
    }
}

// One connection at a time, as the shell's link is one connection. Requests are counted at
// the length prefix of each message the client sends.
void LinkCutter::relay(int client)
{
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(m_target);
    if (::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(server);
        return;
    }
    QByteArray pending; // client bytes not yet passed on
    qint64 frameLeft = 0;
    char buffer[65536];
    for (;;) {
        pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0 || fds[2].revents)
            break;
        if (fds[1].revents) {
            const ssize_t n = ::read(server, buffer, sizeof buffer);
            if (n <= 0 || ::send(client, buffer, size_t(n), MSG_NOSIGNAL) != n)
                break;
        }
        if (fds[0].revents) {
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0)
                break;
            pending.append(buffer, n);
            bool cutNow = false;
            while (!pending.isEmpty()) {
                if (frameLeft == 0) {
                    // A length prefix can arrive split; its first bytes stay in pending until the
                    // next read.
                    if (pending.size() < 4)
                        break;
                    // Decided before any byte of the message is sent. After cutAtRequest(3) two
                    // messages pass and the third takes the count from 1 to 0; at -1 nothing is
                    // counted.
                    if (m_requestsLeft > 0 && --m_requestsLeft == 0) {
                        cutNow = true;
                        break;
                    }
                    // The length leaves out the prefix itself: a value of 10 makes 14 bytes to
                    // pass on.
                    frameLeft = 4 + qFromBigEndian<quint32>(pending.constData());
                }
                const qint64 chunk = qMin<qint64>(frameLeft, pending.size());
                if (::send(server, pending.constData(), size_t(chunk), MSG_NOSIGNAL) != chunk) {
                    cutNow = true;
                    break;
                }
                pending.remove(0, chunk);
                frameLeft -= chunk;
            }
            if (cutNow) {
                // A failed send to the server lands here too and also sets the flag. It is set
                // before the sockets close, so a client that sees the close finds cut() true.
                m_requestsLeft = -1;
                m_cut = true;
                break;
            }
        }
    }
    ::close(server);
}
