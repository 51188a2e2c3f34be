#pragma once

#include "platform/Cbor.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QVarLengthArray>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

// The remote-call wire format, shared by the client connection and the server.
//
// A message is a 4-byte unsigned big-endian length N followed by N bytes holding one CBOR
// map. Values are null, integer (qint64), float (double), boolean, text (QString), byte
// string (QByteArray) and array (QVariantList). Anything else is a protocol error, raised
// as EInterpreterError with a short description.
namespace Wire {

inline constexpr quint32 MaxFrameSize = quint32(Cbor::MaxPiece);
inline constexpr int HeaderSize = 4;
inline constexpr int MaxDepth = Cbor::MaxDepth;
// Byte strings at least this long are written as their own segment rather than copied
// into the envelope, and received without a second copy where the message allows.
inline constexpr qsizetype LargeBytes = 64 * 1024;

// A length field holding this mark opens a streamed message: its length is not known ahead,
// the CBOR item itself tells where it ends, and a byte string in it may come in pieces.
inline constexpr quint32 StreamedMark = 0xFFFFFFFFu;

// A frame ready to write: the length prefix and CBOR envelope, with large byte strings as
// separate, shared segments. Write the segments in order. Most messages are one segment,
// held without an allocation of its own.
using Segments = QVarLengthArray<QByteArray, 4>;

quint32 frameLength(const char header[HeaderSize]);

Segments encodeCreate(const QString &serverName, const QString &guid);
Segments encodeCall(const QString &method, const QVariantList &args);
Segments encodeOk();
Segments encodeError(const QString &text);
Segments encodeResult(const QVariant &result, const QVariantList &args);

// Joins segments into one buffer (small messages, tests).
QByteArray joined(const Segments &segments);

struct Request {
    enum Kind { Create, Call } kind = Create;
    QString serverName; // Create
    QString guid;       // Create
    QString method;     // Call
    QVariantList args;  // Call
};

struct Reply {
    enum Kind { Ok, Error, Result } kind = Ok;
    QString error;
    QVariant result;
    QVariantList args;
    int sunk = -1; // the argument whose pieces went to the sink (it holds an empty byte string)
};

// Both take the frame body (without the length prefix). They consume it: the largest byte
// string of the message is handed out in the body's own buffer.
// A message is refused at the first key that cannot belong to it, when building it would take
// more memory than its size allows (Cbor::DecodeMemoryFactor), or once the deadline passed.
// A text the message is likely to repeat (the method the connection called last, an argument
// the call sent that comes back unchanged) shares the given one instead of a new copy.
Request decodeRequest(QByteArray &&body, QDeadlineTimer deadline = QDeadlineTimer::Forever,
                      const QString *lastMethod = nullptr);
Reply decodeReply(QByteArray &&body, QDeadlineTimer deadline = QDeadlineTimer::Forever,
                  const QVariantList *sent = nullptr);

// Where a streamed message gets its further bytes. more() appends at least one and at most
// room bytes to buffer, or raises; giveBack() returns the bytes that came after the message.
class Refill {
public:
    virtual ~Refill() = default;
    virtual void more(QByteArray &buffer, qsizetype room) = 0;
    virtual void giveBack(QByteArrayView rest) = 0;
};

// Takes the pieces of a streamed byte string among the arguments as they arrive, each checked
// and at most MaxFrameSize long, instead of holding them. What it raises ends the reading.
class PieceSink {
public:
    virtual ~PieceSink() = default;
    virtual void piece(QByteArrayView bytes) = 0;
};

// A sink that hands each piece to a function.
class CallbackSink final : public PieceSink {
public:
    explicit CallbackSink(std::function<void(QByteArrayView)> take) : m_take(std::move(take)) {}
    void piece(QByteArrayView bytes) override { m_take(bytes); }

private:
    std::function<void(QByteArrayView)> m_take;
};

// A streamed answer (begun: the bytes that came after its length field). Everything it holds,
// unlike what goes to the sink, counts against MaxFrameSize as a whole message does.
Reply decodeStreamedReply(QByteArray &&begun, Refill &refill, PieceSink *sink,
                          QDeadlineTimer deadline = QDeadlineTimer::Forever,
                          const QVariantList *sent = nullptr);

// The server's side of streaming. A byte string argument made piece by piece while the answer
// is written (a large data packet); next() gives the next piece, false at the end.
class PieceSource {
public:
    virtual ~PieceSource() = default;
    virtual bool next(QByteArray &piece) = 0;
};
struct StreamedBytes {
    std::shared_ptr<PieceSource> source;
};
// A call result known only once the streamed argument has been written.
struct LateResult {
    std::function<QVariant()> value;
};

// Writes the answer to a call with write(), which returns false once the peer is gone. An
// argument holding StreamedBytes goes out whole when it has at most one piece, else the
// answer is streamed (the arguments first, the result last). Raises before anything is
// written for a value that cannot be sent; false when a streamed answer broke off, after
// which the connection cannot go on. result becomes the result as sent.
using SegmentWriter = std::function<bool(const Segments &)>;
bool writeResult(QVariant &result, QVariantList args, const SegmentWriter &write);

} // namespace Wire

Q_DECLARE_METATYPE(Wire::StreamedBytes)
Q_DECLARE_METATYPE(Wire::LateResult)
