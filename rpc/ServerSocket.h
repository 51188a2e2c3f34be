#pragma once

#include "rpc/Wire.h"

#include <QDeadlineTimer>
#include <QString>

class QHostAddress;

// The POSIX pieces under the socket server: the listening socket, taking connections when
// descriptors run short, and writing a reply within a bound.
namespace ServerSocket {

// Raises the process's soft limit of open descriptors to the hard limit, so that the server
// runs out of them as late as the system allows. Returns the soft limit now in force.
qint64 raiseDescriptorLimit();
// The soft limit of open descriptors now in force.
qint64 descriptorLimit();

// A non-blocking listening socket; -1 with the reason in *error.
int listenOn(const QHostAddress &address, quint16 port, quint16 *boundPort, QString *error);

// Takes the connections waiting on a listening socket, without ever failing for good.
class Acceptor final {
public:
    Acceptor();
    ~Acceptor();
    Acceptor(const Acceptor &) = delete;
    Acceptor &operator=(const Acceptor &) = delete;

    enum class Result { Accepted, NoneWaiting, Dropped, Exhausted };
    // A connected socket in *fd (Accepted), blocking: reads that must not wait say so. Out of descriptors, the waiting
    // connection is taken with the spare descriptor and closed at once (Dropped), so it
    // does not keep the listener ready; when even that fails the caller pauses (Exhausted).
    Result accept(int listener, int *fd);

private:
    int m_spare = -1;
};

// Writes the segments to a socket, never blocking inside a send; false when the peer went or
// they were not out within timeoutMs (counted from the first send that had to wait).
bool sendAll(int fd, const Wire::Segments &segments, qint64 timeoutMs);

} // namespace ServerSocket
