#pragma once

#include "platform/Utf8.h"

#include <QByteArrayView>
#include <QtEndian>
#include <QtGlobal>

// The one CBOR core (RFC 8949) under every reader and writer of ours: the remote-call
// messages, the data packets and the pieces of a streamed byte string. It reads heads,
// checks lengths against what is there and against one set of limits, and checks text;
// what an error is called is left to the caller, which knows its context.
namespace Cbor {

enum Major : quint8 { Unsigned, Negative, Bytes, Text, Array, Map, Tag, Simple };

constexpr uchar falseByte = 0xF4;
constexpr uchar trueByte = 0xF5;
constexpr uchar nullByte = 0xF6;
constexpr uchar undefinedByte = 0xF7;
constexpr uchar halfByte = 0xF9;
constexpr uchar singleByte = 0xFA;
constexpr uchar doubleByte = 0xFB;
constexpr uchar breakByte = 0xFF;
constexpr uchar indefiniteBytes = 0x5F;
constexpr uchar indefiniteArray = 0x9F;

// The limits, in one place.
// A message, and each piece of a streamed byte string, is at most this long.
constexpr quint64 MaxPiece = 256u * 1024 * 1024;
// Arrays nested deeper than this are refused, so a hostile peer cannot exhaust the stack.
constexpr int MaxDepth = 32;
// The largest declared sizes Qt's reader accepts; above them a packet is "too large".
constexpr quint64 MaxArrayCount = 0xFFFFFFFEu;
constexpr quint64 MaxMapCount = 0x7FFFFFFFu;
constexpr quint64 MaxStringLength = 0x7FFFFFFFFFFFFFF6u;
// Declared counts are only hints: a reservation never exceeds this many elements.
constexpr qsizetype MaxReserve = 1 << 16;
// What decoding a message may build: this many times its size, and this much more. A value
// of one byte (a null) costs a whole QVariant, so without a bound a frame of nulls costs 33
// times its size.
constexpr qint64 DecodeMemoryFactor = 4;
constexpr qint64 DecodeMemorySlack = 1024 * 1024;
// A decoder looks at its deadline after this many values.
constexpr int DeadlineStride = 1024;

enum class Error : quint8 {
    None,
    EndsEarly,         // the bytes end inside the item
    IllegalNumber,     // reserved additional information, or an indefinite length where none may be
    UnknownType,       // a reserved simple-value encoding
    IllegalSimpleType, // a two-byte simple value below 32
    TooLarge,          // a length above the limit
    InvalidUtf8,
    IllegalType,       // a chunk that is not a definite string of its string's type
    UnexpectedBreak,
};

struct Head {
    qsizetype at = 0; // where the item begins
    uchar first = 0;  // its initial byte
    Major major = Unsigned;
    bool indefinite = false; // an indefinite length, or a break (major Simple)
    quint64 arg = 0;         // value, length, count, tag number, simple value or float bits

    bool isBreak() const { return major == Simple && indefinite; }
    bool isFloat() const { return first == halfByte || first == singleByte || first == doubleByte; }
};

// Reads the head at data[at] (size bytes in all) and moves at past it. A break comes back as
// a head with isBreak(). On an error at is left where the head begins.
inline Error readHead(const uchar *data, qsizetype size, qsizetype &at, Head &h)
{
    h.at = at;
    if (at >= size)
        return Error::EndsEarly;
    const uchar b = data[at];
    h.first = b;
    h.major = Major(b >> 5);
    h.indefinite = false;
    const uchar info = b & 0x1F;
    if (info < 24) {
        h.arg = info;
        at += 1;
        return Error::None;
    }
    if (info < 28) {
        const int n = 1 << (info - 24);
        if (size - at - 1 < n)
            return Error::EndsEarly;
        const uchar *p = data + at + 1;
        switch (n) {
        case 1:
            h.arg = *p;
            break;
        case 2:
            h.arg = qFromBigEndian<quint16>(p);
            break;
        case 4:
            h.arg = qFromBigEndian<quint32>(p);
            break;
        default:
            h.arg = qFromBigEndian<quint64>(p);
            break;
        }
        if (h.major == Simple && info == 24 && h.arg < 32)
            return Error::IllegalSimpleType;
        at += 1 + n;
        return Error::None;
    }
    if (info < 31)
        return h.major == Simple ? Error::UnknownType : Error::IllegalNumber;
    if (h.major == Unsigned || h.major == Negative || h.major == Tag)
        return Error::IllegalNumber;
    h.indefinite = true;
    h.arg = 0;
    at += 1;
    return Error::None;
}

// Checks the contents of a definite-length string whose head h was just read (at is past the
// head) against the limit and what is left, and text for UTF-8; moves at past them.
inline Error readString(const uchar *data, qsizetype size, qsizetype &at, const Head &h, quint64 limit,
                        QByteArrayView &out)
{
    if (h.arg > limit)
        return Error::TooLarge;
    if (h.arg > quint64(size - at))
        return Error::EndsEarly;
    const qsizetype n = qsizetype(h.arg);
    if (h.major == Text && !isValidUtf8(data + at, n))
        return Error::InvalidUtf8;
    out = QByteArrayView(data + at, n);
    at += n;
    return Error::None;
}

// The head of the next chunk of an indefinite-length string of the given major type: false
// with end set when the break comes (and is consumed), an error for anything but a definite
// string of that type.
inline Error readChunkHead(const uchar *data, qsizetype size, qsizetype &at, Major major, Head &chunk, bool &end)
{
    end = false;
    if (at >= size)
        return Error::EndsEarly;
    if (data[at] == breakByte) {
        ++at;
        end = true;
        return Error::None;
    }
    if (data[at] >> 5 != major)
        return Error::IllegalType;
    const qsizetype begin = at;
    const Error e = readHead(data, size, at, chunk);
    if (e != Error::None)
        return e;
    if (chunk.indefinite) {
        at = begin;
        return Error::IllegalNumber;
    }
    return Error::None;
}

// Every chunk of an indefinite-length string whose head was just read, each checked as
// readString() checks a string, handed to take(QByteArrayView); errorAt tells where it went wrong.
template<typename Take>
Error readChunks(const uchar *data, qsizetype size, qsizetype &at, Major major, quint64 limit, Take &&take,
                 qsizetype &errorAt)
{
    for (;;) {
        errorAt = at;
        Head chunk;
        bool end = false;
        Error e = readChunkHead(data, size, at, major, chunk, end);
        if (e != Error::None || end)
            return e;
        QByteArrayView piece;
        errorAt = at;
        e = readString(data, size, at, chunk, limit, piece);
        if (e != Error::None) {
            if (e != Error::InvalidUtf8)
                errorAt = chunk.at;
            return e;
        }
        take(piece);
    }
}

// Writing: the shortest head for a value.
constexpr int headSize(quint64 value)
{
    return value < 24 ? 1 : value <= 0xFF ? 2 : value <= 0xFFFF ? 3 : value <= 0xFFFFFFFFu ? 5 : 9;
}

// Writes the shortest head (at most 9 bytes) and returns its size.
inline int writeHead(char *p, Major major, quint64 value)
{
    const char m = char(major << 5);
    const int n = headSize(value);
    switch (n) {
    case 1:
        p[0] = char(m | char(value));
        break;
    case 2:
        p[0] = char(m | 24);
        p[1] = char(value);
        break;
    case 3:
        p[0] = char(m | 25);
        qToBigEndian(quint16(value), p + 1);
        break;
    case 5:
        p[0] = char(m | 26);
        qToBigEndian(quint32(value), p + 1);
        break;
    default:
        p[0] = char(m | 27);
        qToBigEndian(value, p + 1);
        break;
    }
    return n;
}

} // namespace Cbor
