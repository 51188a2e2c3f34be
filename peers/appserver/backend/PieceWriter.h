#pragma once

#include "data/DataPacket.h"
#include "data/FieldDef.h"
#include "platform/CborWriter.h"

#include <QByteArray>
#include <QVariant>

#include <algorithm>

// The packet in CBOR, written by hand into the current piece (the same shape the data
// packet writer gives: shortest heads, doubles, "rows" an indefinite-length array).
// The first piece starts small and grows; the next ones are made at the size it reached
// straight away, with room for a row past the piece size.
class PieceWriter final : public CborWriter {
public:
    PieceWriter() : CborWriter(512) {} // most answers are a few rows

    // A value already in its field's form (rows held back, the rare conversions).
    void value(const FieldDef &field, const QVariant &v)
    {
        const QByteArray encoded = DataPacket::encodeValue(field, v);
        raw(encoded.constData(), encoded.size());
    }

    // Hands out what was written and starts the next piece; no shrinking copy.
    QByteArray take()
    {
        m_minimum = std::max(m_minimum, size() + 64 * 1024);
        return CborWriter::take();
    }
    void drop() { truncateTo(0); }
};
