#pragma once

#include <QtEndian>
#include <QtGlobal>

#include <cstring>

// Strict UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates, nothing above
// U+10FFFF, no cut-off sequence. The same rules as QUtf8::isValidUtf8, but runs of ASCII are
// passed eight bytes at a time, as packets are mostly ASCII.
inline bool isValidUtf8(const uchar *p, qsizetype size)
{
    const uchar *const end = p + size;
    while (p < end) {
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, sizeof word);
            word = qFromLittleEndian(word) & 0x8080808080808080ULL;
            if (word) {
                p += qCountTrailingZeroBits(word) / 8; // to the first byte above 0x7F
                break;
            }
            p += 8;
        }
        while (p < end && *p < 0x80)
            ++p;
        if (p == end)
            break;
        // A run of multi-byte characters (CJK text) is decoded without going back to the
        // ASCII scan after each one.
        do {
            const uchar lead = *p;
            if (lead < 0x80)
                break;
            const qsizetype left = end - p;
            auto follows = [&](qsizetype i) { return (p[i] & 0xC0) == 0x80; };
            if (lead < 0xC2) {
                return false; // a continuation byte, or an overlong two-byte form
            } else if (lead < 0xE0) {
                if (left < 2 || !follows(1))
                    return false;
                p += 2;
            } else if (lead < 0xF0) {
                if (left < 3 || !follows(1) || !follows(2))
                    return false;
                if ((lead == 0xE0 && p[1] < 0xA0) || (lead == 0xED && p[1] > 0x9F))
                    return false; // overlong, or a surrogate
                p += 3;
            } else if (lead < 0xF5) {
                if (left < 4 || !follows(1) || !follows(2) || !follows(3))
                    return false;
                if ((lead == 0xF0 && p[1] < 0x90) || (lead == 0xF4 && p[1] > 0x8F))
                    return false; // overlong, or above U+10FFFF
                p += 4;
            } else {
                return false;
            }
        } while (p < end);
    }
    return true;
}

// Copies UTF-16 text that is all ASCII as its bytes; true when it was (out then holds size
// bytes), false at the first other character (out then holds a part of it).
inline bool copyAscii(const char16_t *in, qsizetype size, char *out)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (in[i] >= 0x80)
            return false;
        out[i] = char(in[i]);
    }
    return true;
}
