#pragma once

#include "platform/Cbor.h"
#include "platform/Utf8.h"

#include <QByteArray>
#include <QStringEncoder>
#include <QStringView>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

// CBOR written by hand into one buffer grown ahead of need, of which the first size() bytes
// are written: the heads are trivial, and the messages and packets are written this way
// without a general encoder. Integers and lengths take their shortest head; floats are
// always 8-byte doubles.
class CborWriter {
public:
    // minimum: the size the buffer takes at its first growth.
    explicit CborWriter(qsizetype minimum = 256) : m_minimum(minimum) {}

    qsizetype size() const { return m_len; }

    // Room for n more bytes at the end of what is written.
    char *room(qsizetype n)
    {
        if (m_out.size() - m_len < n) [[unlikely]]
            m_out.resize(std::max({m_out.size() * 2, m_len + n + 256, m_minimum}));
        return m_out.data() + m_len;
    }
    // As room(), and the n bytes count as written.
    char *advance(qsizetype n)
    {
        char *p = room(n);
        m_len += n;
        return p;
    }

    void put(uchar c) { *advance(1) = char(c); }
    void head(Cbor::Major major, quint64 value) { m_len += Cbor::writeHead(room(9), major, value); }
    void integer(qint64 v)
    {
        if (v >= 0)
            head(Cbor::Unsigned, quint64(v));
        else
            head(Cbor::Negative, ~quint64(v)); // -1 - v
    }
    void real(double d)
    {
        char *p = advance(9);
        p[0] = char(Cbor::doubleByte);
        qToBigEndian(std::bit_cast<quint64>(d), p + 1);
    }
    // Tag 1: whole seconds as an integer, else as a double.
    void dateTime(qint64 msecs)
    {
        head(Cbor::Tag, 1);
        if (msecs % 1000 == 0)
            integer(msecs / 1000);
        else
            real(double(msecs) / 1000.0);
    }
    void string(Cbor::Major major, const void *bytes, qsizetype n)
    {
        char *p = room(9 + n);
        const int h = Cbor::writeHead(p, major, quint64(n));
        std::memcpy(p + h, bytes, size_t(n));
        m_len += h + n;
    }
    void raw(const void *bytes, qsizetype n) { std::memcpy(advance(n), bytes, size_t(n)); }

    // Most texts are ASCII: written as they are checked, without an intermediate buffer.
    // false, with nothing written, for any other text.
    bool asciiText(QStringView s)
    {
        const qsizetype n = s.size();
        char *p = room(9 + n);
        const int h = Cbor::writeHead(p, Cbor::Text, quint64(n));
        if (!copyAscii(s.utf16(), n, p + h))
            return false;
        m_len += h + n;
        return true;
    }
    // Any text, encoded straight into the buffer after room for the longest head it could
    // need, then moved up when its real length takes a shorter one.
    void text(QStringView s)
    {
        if (asciiText(s))
            return;
        QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
        const qsizetype most = utf8.requiredSpace(s.size());
        char *p = room(9 + most);
        const int guess = Cbor::headSize(quint64(most));
        const qsizetype n = utf8.appendToBuffer(p + guess, s) - (p + guess);
        const int need = Cbor::writeHead(p, Cbor::Text, quint64(n));
        if (need != guess)
            std::memmove(p + need, p + guess, size_t(n));
        m_len += need + n;
    }

    // Forgets what was written past length.
    void truncateTo(qsizetype length) { m_len = std::min(m_len, length); }
    // Gives the buffer room for at least n bytes in all, at once.
    void reserve(qsizetype n)
    {
        if (m_out.size() < n)
            m_out.resize(n);
    }
    // Begins an empty buffer with bytes already written, taking over their buffer and
    // whatever room it has past them.
    void startWith(QByteArray bytes)
    {
        if (m_len > 0)
            return raw(bytes.constData(), bytes.size());
        m_len = bytes.size();
        bytes.resize(bytes.capacity());
        m_out = std::move(bytes);
    }
    // Hands out what was written, with no shrinking copy, and starts empty.
    QByteArray take()
    {
        QByteArray written = std::exchange(m_out, QByteArray());
        written.truncate(m_len);
        m_len = 0;
        return written;
    }

protected:
    qsizetype m_minimum;

private:
    QByteArray m_out;
    qsizetype m_len = 0;
};
