/*
 * Client side of the remote calls: opens a link, names the server object it wants, then sends one
 * request at a time and waits for its reply. Opening and calling follow the same path: encode with
 * Wire, write and read through the FrameChannel under a single deadline, decode, and turn each
 * kind of failure into its exception. Calls need an open link. A transport failure or an invalid
 * reply closes it, so a late answer can't be taken for that of the next call.
 */
#include "rpc/SocketConnection.h"

#include "platform/Errors.h"
#include "rpc/FrameChannel.h"
#include "rpc/NumericAddress.h"
#include "rpc/TlsClient.h"
#include "rpc/Wire.h"

using namespace Qt::StringLiterals;

// connected turns true only after the server has accepted the object, so during an opening the
// channel can be open while this is still false.
struct TSocketConnection::Impl {
    FrameChannel channel;
    bool connected = false;
};

namespace {

// Picks the largest unit that divides evenly: 120000 gives 2 minutes, 90000 gives 90 seconds, 1500
// stays in milliseconds.
QString durationText(qint64 ms)
{
    if (ms % 60000 == 0)
        return u"%1分钟"_s.arg(ms / 60000);
    if (ms % 1000 == 0)
        return u"%1秒"_s.arg(ms / 1000);
    return u"%1毫秒"_s.arg(ms);
}

} // namespace

TSocketConnection::TSocketConnection(QObject *parent) : QObject(parent), d(std::make_unique<Impl>()) {}

// Defined here, where Impl is complete, because unique_ptr needs that to delete it.
TSocketConnection::~TSocketConnection() = default;

bool TSocketConnection::Connected() const
{
    return d->connected;
}

void TSocketConnection::SetConnected(bool value)
{
    // Opening an open link or closing a closed one does nothing and emits no signal.
    if (value == d->connected)
        return;
    if (!value) {
        d->channel.close();
        d->connected = false;
        Q_EMIT connectedChanged(false);
        return;
    }

    const QString peer = u"%1:%2"_s.arg(Address).arg(Port);
    const std::optional<NumericAddress> address = NumericAddress::parse(Address);
    if (!address)
        throw ESocketConnectionError(u"“%1”不是数字形式的IP地址"_s.arg(Address));
    if (Port <= 0 || Port > 65535)
        throw ESocketConnectionError(u"端口%1超出范围（1到65535）"_s.arg(Port));

    if (Tls && !Tls->refusal().isEmpty())
        throw ESocketConnectionError(Tls->refusal());

    // One deadline covers connecting, sending the create request and reading its reply: with 10
    // seconds, a connect that takes 4 leaves 6 for the rest.
    const qint64 timeout = connectTimeoutMs > 0 ? connectTimeoutMs : qint64(connectTimeoutSeconds) * 1000;
    const QDeadlineTimer deadline(timeout);
    FrameChannel &channel = d->channel;
    QString reason;
    bool timedOut = false;
    if (!channel.connectTo(*address, quint16(Port), deadline, &reason, &timedOut, Tls)) {
        if (timedOut)
            reason = u"%1内没有应答"_s.arg(durationText(timeout));
        throw ESocketConnectionError(u"无法连接到%1：%2"_s.arg(peer, reason));
    }

    QByteArray body;
    FrameChannel::Status status = channel.write(Wire::encodeCreate(ServerName, ServerGUID), deadline);
    if (status == FrameChannel::Status::Ok)
        status = channel.read(body, deadline);
    // Closed before the switch raises, so a failed opening leaves no channel behind and the next
    // attempt starts afresh.
    if (status != FrameChannel::Status::Ok)
        channel.close();
    switch (status) {
    case FrameChannel::Status::Ok:
        break;
    case FrameChannel::Status::TimedOut:
        throw ESocketConnectionError(u"无法连接到%1：服务器%2内没有应答"_s.arg(peer, durationText(timeout)));
    case FrameChannel::Status::Closed:
        throw ESocketConnectionError(u"无法连接到%1：%2"_s.arg(peer, channel.closedReason()));
    case FrameChannel::Status::TooLarge:
        throw EInterpreterError(u"%1的应答无效：消息超过长度限制"_s.arg(peer));
    case FrameChannel::Status::Streamed:
        throw EInterpreterError(u"%1的应答无效：连接应答不应分段"_s.arg(peer));
    }

    Wire::Reply reply;
    try {
        reply = Wire::decodeReply(std::move(body), deadline);
        // A method result can't answer a create request. Raised inside the try, it gets the same
        // closing and message prefix as a decoding error.
        if (reply.kind == Wire::Reply::Result)
            throw EInterpreterError(u"不是打开对象的应答"_s);
    } catch (const EInterpreterError &e) {
        channel.close();
        throw EInterpreterError(u"%1的应答无效：%2"_s.arg(peer, e.message()));
    }
    // The server refused the object, so the link has no use and is closed; Call, in contrast,
    // keeps it after an error reply.
    if (reply.kind == Wire::Reply::Error) {
        channel.close();
        throw ESocketConnectionError(reply.error);
    }
    d->connected = true;
    Q_EMIT connectedChanged(true);
}

namespace {

// A streamed answer that stopped arriving, for Call to report as it reports a whole one.
struct Broken {
    FrameChannel::Status status;
};

// Feeds the decoder of a streamed reply from the channel. It holds the call's own deadline, so the
// time limit covers the whole answer and does not start again with each piece. Bytes read past the
// end of the reply go back to the channel through giveBack.
class ChannelRefill final : public Wire::Refill {
public:
    ChannelRefill(FrameChannel &channel, QDeadlineTimer deadline) : m_channel(channel), m_deadline(deadline) {}
    void more(QByteArray &buffer, qsizetype room) override
    {
        const FrameChannel::Status status = m_channel.readMore(buffer, room, m_deadline);
        // Broken carries the status out through the decoder, to be handled where Call knows the
        // method and the peer.
        if (status != FrameChannel::Status::Ok)
            throw Broken{status};
    }
    void giveBack(QByteArrayView rest) override { m_channel.unread(rest); }

private:
    FrameChannel &m_channel;
    QDeadlineTimer m_deadline;
};

} // namespace

QVariant TSocketConnection::Call(const QString &method, QVariantList &args)
{
    return Call(method, args, nullptr, nullptr);
}

QVariant TSocketConnection::Call(const QString &method, QVariantList &args, Wire::PieceSink *sink, int *sunk)
{
    // Set first, so that the caller finds -1 after any exception as well.
    if (sunk)
        *sunk = -1;
    const auto peer = [this] { return u"%1:%2"_s.arg(Address).arg(Port); };
    if (!d->connected)
        throw ESocketConnectionError(u"未连接到%1"_s.arg(peer()));
    // Raises for a value that cannot be sent, before anything goes out.
    const Wire::Segments request = Wire::encodeCall(method, args);

    // Past any failure below the stream can no longer be trusted: the link is closed.
    const auto drop = [this] {
        // The state changes before the signal, so a slot that runs directly already sees
        // Connected() as false.
        d->channel.close();
        d->connected = false;
        Q_EMIT connectedChanged(false);
    };
    // Widened before multiplying: as int, anything above 35791 minutes would overflow.
    const qint64 timeout = callTimeoutMs > 0 ? callTimeoutMs : qint64(callTimeoutMinutes) * 60000;
    // Never returns: every branch throws, and the code after its calls relies on that. The reason
    // is fetched before drop() closes the channel.
    const auto raiseFor = [&](FrameChannel::Status status) {
        const QString reason = d->channel.closedReason();
        drop();
        switch (status) {
        case FrameChannel::Status::TimedOut:
            throw ESocketConnectionError(u"%2在%3内没有应答%1"_s.arg(method, peer(), durationText(timeout)));
        case FrameChannel::Status::TooLarge:
            throw EInterpreterError(u"%1的应答无效：消息超过长度限制"_s.arg(peer()));
        default:
            throw ESocketConnectionError(u"与%1的连接已断开：%2"_s.arg(peer(), reason));
        }
    };
    const QDeadlineTimer deadline(timeout);
    QByteArray body;
    FrameChannel::Status status = d->channel.write(request, deadline);
    if (status == FrameChannel::Status::Ok)
        status = d->channel.read(body, deadline);
    if (status != FrameChannel::Status::Ok && status != FrameChannel::Status::Streamed)
        raiseFor(status);

    Wire::Reply reply;
    try {
        if (status == FrameChannel::Status::Streamed) {
            ChannelRefill refill(d->channel, deadline);
            reply = Wire::decodeStreamedReply(std::move(body), refill, sink, deadline, &args);
        } else {
            reply = Wire::decodeReply(std::move(body), deadline, &args);
        }
        if (reply.kind == Wire::Reply::Ok)
            throw EInterpreterError(u"不是调用的应答"_s);
        // The caller's arguments are replaced by position, so the counts must match: 3 sent and 2
        // returned is an invalid reply. An error reply is exempt.
        if (reply.kind == Wire::Reply::Result && reply.args.size() != args.size())
            throw EInterpreterError(u"发送了%2个参数，却返回了%1个"_s.arg(reply.args.size()).arg(args.size()));
    } catch (const Broken &broken) {
        // What this throws is not caught by the handlers below, which belong to the same try, so
        // drop() runs only once.
        raiseFor(broken.status);
    } catch (const EInterpreterError &e) {
        drop();
        throw EInterpreterError(u"%1的应答无效：%2"_s.arg(peer(), e.message()));
    } catch (...) {
        drop(); // the sink refused a piece
        throw;
    }
    // Raised outside the try, so that catch (...) does not close a link that is still in order.
    if (reply.kind == Wire::Reply::Error)
        throw ERemoteError(reply.error);
    if (sunk)
        *sunk = reply.sunk;
    args = std::move(reply.args);
    return std::move(reply.result);
}
