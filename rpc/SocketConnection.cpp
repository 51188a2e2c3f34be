#include "rpc/SocketConnection.h"

#include "platform/Errors.h"
#include "rpc/FrameIo.h"
#include "rpc/Wire.h"

#include <QHostAddress>
#include <QTcpSocket>

using namespace Qt::StringLiterals;

struct TSocketConnection::Impl {
    QTcpSocket socket;
    bool connected = false;
};

namespace {

QString durationText(qint64 ms)
{
    if (ms % 60000 == 0)
        return u"%1 min"_s.arg(ms / 60000);
    if (ms % 1000 == 0)
        return u"%1 s"_s.arg(ms / 1000);
    return u"%1 ms"_s.arg(ms);
}

} // namespace

TSocketConnection::TSocketConnection(QObject *parent) : QObject(parent), d(std::make_unique<Impl>()) {}

TSocketConnection::~TSocketConnection()
{
    d->socket.abort();
}

bool TSocketConnection::Connected() const
{
    return d->connected;
}

void TSocketConnection::SetConnected(bool value)
{
    if (value == d->connected)
        return;
    if (!value) {
        d->socket.abort();
        d->connected = false;
        Q_EMIT connectedChanged(false);
        return;
    }

    const QString peer = u"%1:%2"_s.arg(Address).arg(Port);
    QHostAddress address;
    if (!address.setAddress(Address))
        throw ESocketConnectionError(u"'%1' is not a numeric IP address"_s.arg(Address));
    if (Port <= 0 || Port > 65535)
        throw ESocketConnectionError(u"Port %1 is out of range"_s.arg(Port));

    const qint64 timeout = connectTimeoutMs > 0 ? connectTimeoutMs : qint64(connectTimeoutSeconds) * 1000;
    const QDeadlineTimer deadline(timeout);
    QTcpSocket &socket = d->socket;
    socket.abort();
    socket.connectToHost(address, quint16(Port));
    if (!socket.waitForConnected(int(qMax<qint64>(deadline.remainingTime(), 0)))) {
        const QString reason = socket.error() == QAbstractSocket::SocketTimeoutError
            ? u"no answer within %1"_s.arg(durationText(timeout))
            : socket.errorString();
        socket.abort();
        throw ESocketConnectionError(u"Cannot connect to %1: %2"_s.arg(peer, reason));
    }
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);

    QByteArray body;
    FrameIo::Status status = FrameIo::write(socket, Wire::encodeCreate(ServerName, ServerGUID), deadline);
    if (status == FrameIo::Status::Ok)
        status = FrameIo::read(socket, body, deadline);
    switch (status) {
    case FrameIo::Status::Ok:
        break;
    case FrameIo::Status::TimedOut:
        socket.abort();
        throw ESocketConnectionError(u"Cannot connect to %1: the server did not answer within %2"_s.arg(peer, durationText(timeout)));
    case FrameIo::Status::Closed:
        socket.abort();
        throw ESocketConnectionError(u"Cannot connect to %1: the server closed the connection"_s.arg(peer));
    case FrameIo::Status::TooLarge:
        socket.abort();
        throw EInterpreterError(u"Invalid answer from %1: the message is larger than the limit"_s.arg(peer));
    }

    Wire::Reply reply;
    try {
        reply = Wire::decodeReply(std::move(body));
    } catch (const EInterpreterError &e) {
        socket.abort();
        throw EInterpreterError(u"Invalid answer from %1: %2"_s.arg(peer, e.message()));
    }
    if (reply.kind == Wire::Reply::Error) {
        socket.abort();
        throw ESocketConnectionError(reply.error);
    }
    if (reply.kind != Wire::Reply::Ok) {
        socket.abort();
        throw EInterpreterError(u"Invalid answer from %1: not an answer to opening the object"_s.arg(peer));
    }
    d->connected = true;
    Q_EMIT connectedChanged(true);
}

QVariant TSocketConnection::Call(const QString &method, QVariantList &args)
{
    const QString peer = u"%1:%2"_s.arg(Address).arg(Port);
    if (!d->connected)
        throw ESocketConnectionError(u"Not connected to %1"_s.arg(peer));
    // Raises for a value that cannot be sent, before anything goes out.
    const Wire::Segments request = Wire::encodeCall(method, args);

    // Past any failure below the stream can no longer be trusted: the link is closed.
    const auto drop = [this] {
        d->socket.abort();
        d->connected = false;
        Q_EMIT connectedChanged(false);
    };
    const qint64 timeout = callTimeoutMs > 0 ? callTimeoutMs : qint64(callTimeoutMinutes) * 60000;
    const QDeadlineTimer deadline(timeout);
    QByteArray body;
    FrameIo::Status status = FrameIo::write(d->socket, request, deadline);
    if (status == FrameIo::Status::Ok)
        status = FrameIo::read(d->socket, body, deadline);
    switch (status) {
    case FrameIo::Status::Ok:
        break;
    case FrameIo::Status::TimedOut:
        drop();
        throw ESocketConnectionError(u"No answer to %1 from %2 within %3"_s.arg(method, peer, durationText(timeout)));
    case FrameIo::Status::Closed: {
        const QString reason = d->socket.errorString();
        drop();
        throw ESocketConnectionError(u"Connection to %1 lost: %2"_s.arg(peer, reason));
    }
    case FrameIo::Status::TooLarge:
        drop();
        throw EInterpreterError(u"Invalid answer from %1: the message is larger than the limit"_s.arg(peer));
    }

    Wire::Reply reply;
    try {
        reply = Wire::decodeReply(std::move(body));
        if (reply.kind == Wire::Reply::Ok)
            throw EInterpreterError(u"not an answer to a call"_s);
        if (reply.kind == Wire::Reply::Result && reply.args.size() != args.size())
            throw EInterpreterError(u"%1 arguments came back for %2 sent"_s.arg(reply.args.size()).arg(args.size()));
    } catch (const EInterpreterError &e) {
        drop();
        throw EInterpreterError(u"Invalid answer from %1: %2"_s.arg(peer, e.message()));
    }
    if (reply.kind == Wire::Reply::Error)
        throw ERemoteError(reply.error);
    args = std::move(reply.args);
    return std::move(reply.result);
}
