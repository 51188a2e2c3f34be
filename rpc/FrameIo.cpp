#include "rpc/FrameIo.h"

#include <QTcpSocket>

namespace FrameIo {
namespace {

// What is reserved before the peer has shown that a large frame really comes.
constexpr qsizetype InitialReserve = 1024 * 1024;

int remaining(const QDeadlineTimer &deadline)
{
    const qint64 ms = deadline.remainingTime();
    return ms < 0 ? -1 : int(qMin<qint64>(ms, std::numeric_limits<int>::max()));
}

// waitFor* only fail on an error or at the timeout; a socket still connected timed out.
Status failure(const QTcpSocket &socket)
{
    return socket.state() == QAbstractSocket::ConnectedState ? Status::TimedOut : Status::Closed;
}

Status waitForData(QTcpSocket &socket, const QDeadlineTimer &deadline)
{
    if (socket.bytesAvailable() > 0)
        return Status::Ok;
    return socket.waitForReadyRead(remaining(deadline)) ? Status::Ok : failure(socket);
}

} // namespace

Status read(QTcpSocket &socket, QByteArray &body, QDeadlineTimer deadline)
{
    char header[Wire::HeaderSize];
    qint64 have = 0;
    while (have < Wire::HeaderSize) {
        if (const Status s = waitForData(socket, deadline); s != Status::Ok)
            return s;
        const qint64 n = socket.read(header + have, Wire::HeaderSize - have);
        if (n < 0)
            return Status::Closed;
        have += n;
    }
    const quint32 length = Wire::frameLength(header);
    if (length > Wire::MaxFrameSize)
        return Status::TooLarge;

    body = QByteArray();
    body.reserve(qMin<qsizetype>(length, InitialReserve));
    while (body.size() < qsizetype(length)) {
        if (const Status s = waitForData(socket, deadline); s != Status::Ok)
            return s;
        const qsizetype want = qMin<qsizetype>(socket.bytesAvailable(), length - body.size());
        if (body.capacity() < body.size() + want)
            body.reserve(length); // the one growth to full size
        const qsizetype old = body.size();
        body.resize(old + want);
        const qint64 n = socket.read(body.data() + old, want);
        if (n < 0)
            return Status::Closed;
        body.resize(old + n);
    }
    return Status::Ok;
}

Status write(QTcpSocket &socket, const Wire::Segments &segments, QDeadlineTimer deadline)
{
    // QIODevice keeps a large QByteArray as a shared chunk of its write buffer: no copy.
    for (const QByteArray &segment : segments) {
        if (socket.write(segment) != segment.size())
            return Status::Closed;
    }
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(remaining(deadline)))
            return failure(socket);
    }
    return Status::Ok;
}

} // namespace FrameIo
