#pragma once

#include "data/DataPacket.h"
#include "data/FieldDef.h"
#include "platform/Cbor.h"

#include <QByteArray>
#include <QVariant>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

// The packet in CBOR, written by hand into the current piece (the same shape the data
// packet writer gives: shortest heads, doubles, "rows" an indefinite-length array).
class PieceWriter final {
public:
    // The first piece starts small and grows; the next ones are made at the size it reached
    // straight away, with room for a row past the piece size.
    qsizetype size() const { return m_len; }

    char *room(qsizetype n)
    {
        if (m_out.size() - m_len < n) [[unlikely]]
            m_out.resize(std::max({m_out.size() * 2, m_len + n + 256, m_next}));
        return m_out.data() + m_len;
    }
    void put(uchar c)
    {
        *room(1) = char(c);
        ++m_len;
    }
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
        char *p = room(9);
        p[0] = char(Cbor::doubleByte);
        qToBigEndian(std::bit_cast<quint64>(d), p + 1);
        m_len += 9;
    }
    void string(Cbor::Major major, const void *bytes, qsizetype n)
    {
        char *p = room(9 + n);
        const int h = Cbor::writeHead(p, major, quint64(n));
        std::memcpy(p + h, bytes, size_t(n));
        m_len += h + n;
    }
    // Begins an empty piece with bytes already written (the packet's head), taking over
    // their buffer and whatever room it has past them.
    void startWith(QByteArray bytes)
    {
        if (m_len > 0)
            return raw(bytes.constData(), bytes.size());
        m_len = bytes.size();
        bytes.resize(bytes.capacity());
        m_out = std::move(bytes);
    }
    void raw(const char *bytes, qsizetype n)
    {
        std::memcpy(room(n), bytes, size_t(n));
        m_len += n;
    }
    void dateTime(qint64 msecs)
    {
        head(Cbor::Tag, 1);
        if (msecs % 1000 == 0)
            integer(msecs / 1000);
        else
            real(double(msecs) / 1000.0);
    }
    // A value already in its field's form (rows held back, the rare conversions).
    void value(const FieldDef &field, const QVariant &v)
    {
        const QByteArray encoded = DataPacket::encodeValue(field, v);
        raw(encoded.constData(), encoded.size());
    }

    // Hands out what was written and starts the next piece; no shrinking copy.
    QByteArray take()
    {
        QByteArray piece = std::exchange(m_out, QByteArray());
        m_next = std::max(m_next, m_len + 64 * 1024);
        piece.truncate(m_len);
        m_len = 0;
        return piece;
    }
    void drop() { m_len = 0; }

private:
    QByteArray m_out;
    qsizetype m_len = 0;
    qsizetype m_next = 512; // the size a new piece starts at: most answers are a few rows
};
