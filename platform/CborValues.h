#pragma once

#include "platform/Cbor.h"

#include <QString>

#include <bit>
#include <limits>

// The values of CBOR items whose heads Cbor::readHead read: one reading of integers, floats
// of every width, simple values, the tags we know and texts, shared by the message decoder
// and the packet reader. What a value that does not fit is called is left to the caller.
namespace Cbor {

// Major types 0 and 1 as a signed 64-bit integer (a negative is -1 - arg); false when the
// value does not fit, as CBOR's integers reach 2^64 - 1 and -2^64.
inline bool toInteger(const Head &h, qint64 &out)
{
    if (h.arg > quint64(std::numeric_limits<qint64>::max()))
        return false;
    out = h.major == Negative ? -1 - qint64(h.arg) : qint64(h.arg);
    return true;
}

// A half-precision float, exactly, built from its bits: a NaN stays a NaN (quiet) with its
// sign, an infinity an infinity.
inline double halfToDouble(quint16 bits)
{
    const quint64 sign = quint64(bits & 0x8000) << 48;
    const int exponent = (bits >> 10) & 0x1F;
    const quint64 mantissa = bits & 0x3FF;
    if (exponent == 0) { // zero or subnormal: mantissa * 2^-24, exact in a double
        const double magnitude = double(mantissa) * 0x1p-24;
        return sign ? -magnitude : magnitude;
    }
    if (exponent == 31)
        return std::bit_cast<double>(sign | 0x7FF0000000000000ull | (mantissa << 42)
                                     | (mantissa ? 0x0008000000000000ull : 0));
    return std::bit_cast<double>(sign | quint64(exponent - 15 + 1023) << 52 | mantissa << 42);
}

// A float of any width (h.isFloat()), exactly.
inline double toReal(const Head &h)
{
    switch (h.first) {
    case doubleByte:
        return std::bit_cast<double>(h.arg);
    case singleByte:
        return double(std::bit_cast<float>(quint32(h.arg)));
    default:
        return halfToDouble(quint16(h.arg));
    }
}

// What an item of major type 7 is.
enum class SimpleKind : quint8 { False, True, Null, Undefined, Real, Break, Other };

inline SimpleKind simpleKind(const Head &h)
{
    if (h.isBreak())
        return SimpleKind::Break;
    switch (h.first) {
    case falseByte:
        return SimpleKind::False;
    case trueByte:
        return SimpleKind::True;
    case nullByte:
        return SimpleKind::Null;
    case undefinedByte:
        return SimpleKind::Undefined;
    case halfByte:
    case singleByte:
    case doubleByte:
        return SimpleKind::Real;
    default:
        return SimpleKind::Other; // another simple value: h.arg is its number
    }
}

// The tags we read: a date-time as RFC 3339 text, or as seconds since 1970.
enum KnownTag : quint64 { DateTimeTextTag = 0, EpochSecondsTag = 1 };

inline bool isTag(const Head &h, KnownTag tag)
{
    return h.major == Tag && h.arg == tag;
}

inline bool isAscii(const char *p, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (uchar(p[i]) >= 0x80)
            return false;
    }
    return true;
}

// A text's contents, checked as UTF-8 by readString() or readChunks(), as a QString.
inline QString toText(QByteArrayView checkedUtf8)
{
    return QString::fromUtf8(checkedUtf8);
}

} // namespace Cbor
