#pragma once

#include "platform/Cbor.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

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

// A frame ready to write: the length prefix and CBOR envelope, with large byte strings as
// separate, shared segments. Write the segments in order.
using Segments = QList<QByteArray>;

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
};

// Both take the frame body (without the length prefix). They consume it: the largest byte
// string of the message is handed out in the body's own buffer.
Request decodeRequest(QByteArray &&body);
Reply decodeReply(QByteArray &&body);

} // namespace Wire
