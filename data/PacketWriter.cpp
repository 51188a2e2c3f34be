#include "data/DataPacket.h"

#include "data/FieldValue.h"
#include "platform/Cbor.h"
#include "platform/CborWriter.h"
#include "platform/Errors.h"

#include <algorithm>

using namespace Qt::StringLiterals;

// CBOR written by hand (CborWriter) into one growing buffer: the packet's shape is fixed, and a
// 200,000-row table should cost little more than its bytes. "rows" is an indefinite-length
// array closed by finish().

namespace {

using enum Cbor::Major;
using Cbor::nullByte;
using Cbor::falseByte;
using Cbor::trueByte;
using Cbor::indefiniteArray;
using Cbor::breakByte;
constexpr qsizetype initialSize = 4 * 1024;
constexpr qsizetype maxHintedSize = qsizetype(1) << 28;

} // namespace

struct DataPacket::Writer::Impl : CborWriter {
    FieldDefs fields;
    bool finished = false;

    void bytes(const QByteArray &b) { string(Bytes, b.constData(), b.size()); }
    void dateTime(const QDateTime &dt) { CborWriter::dateTime(dt.toMSecsSinceEpoch()); }

    void value(const FieldDef &field, const QVariant &v);

    // The map's head, the fields, and the head of the rows.
    void beginPacket()
    {
        head(Map, 2);
        text(u"fields");
        head(Array, quint64(fields.size()));
        for (const FieldDef &f : std::as_const(fields)) {
            head(Map, 3);
            text(u"name");
            text(f.name);
            text(u"type");
            text(fieldTypeName(f.type));
            text(u"size");
            integer(f.size);
        }
        text(u"rows");
        put(indefiniteArray);
    }
};

void DataPacket::Writer::Impl::value(const FieldDef &field, const QVariant &v)
{
    const int id = v.typeId();
    // The common, already fitting values go straight out; the rest through the conversions.
    switch (field.type) {
    case FieldType::String:
        if (id == QMetaType::QString)
            return text(*static_cast<const QString *>(v.constData()));
        break;
    case FieldType::Integer:
        if (id == QMetaType::LongLong || id == QMetaType::Int)
            return integer(v.toLongLong());
        break;
    case FieldType::Float:
        if (id == QMetaType::Double)
            return real(v.toDouble());
        break;
    case FieldType::Boolean:
        if (id == QMetaType::Bool) {
            put(v.toBool() ? trueByte : falseByte);
            return;
        }
        break;
    case FieldType::DateTime:
    case FieldType::Bytes:
        break;
    }
    const QVariant c = FieldValue::coerce(field, v);
    if (FieldValue::isNull(c)) {
        put(nullByte);
        return;
    }
    switch (field.type) {
    case FieldType::String:
        return text(c.toString());
    case FieldType::Integer:
        return integer(c.toLongLong());
    case FieldType::Float:
        return real(c.toDouble());
    case FieldType::Boolean:
        put(c.toBool() ? trueByte : falseByte);
        return;
    case FieldType::DateTime:
        return dateTime(c.toDateTime());
    case FieldType::Bytes:
        return bytes(c.toByteArray());
    }
}

DataPacket::Writer::Writer(const FieldDefs &fields, qsizetype sizeHint)
    : d(std::make_unique<Impl>())
{
    d->fields = fields;
    // Most packets are small answers: start with a few KB and double as rows come.
    d->reserve(std::clamp<qsizetype>(sizeHint, initialSize, maxHintedSize));
    d->beginPacket();
}

QByteArray DataPacket::encodeValue(const FieldDef &field, const QVariant &value)
{
    Writer::Impl impl;
    if (FieldValue::isNull(value))
        impl.put(nullByte);
    else
        impl.value(field, value);
    return impl.take();
}

QByteArray DataPacket::packetHead(const FieldDefs &fields)
{
    Writer::Impl impl;
    impl.fields = fields;
    // Sized for ASCII names at once, with room past the head for the first rows of a small
    // answer: one small allocation.
    qsizetype size = 256;
    for (const FieldDef &f : fields)
        size += 64 + f.name.size();
    impl.reserve(size);
    impl.beginPacket();
    return impl.take();
}

DataPacket::Writer::~Writer() = default;

void DataPacket::Writer::addRow(const Row &row)
{
    if (d->finished)
        throw EFileError(u"数据包已结束，不能再添加记录"_s);
    const qsizetype width = d->fields.size();
    if (row.size() != width)
        throw EFileError(u"无法编码记录：有%1个值，字段却有%2个"_s.arg(row.size()).arg(width));
    const qsizetype rowStart = d->size();
    d->head(Array, quint64(width));
    try {
        for (qsizetype i = 0; i < width; ++i) {
            const QVariant &v = row.at(i);
            if (FieldValue::isNull(v))
                d->put(nullByte);
            else
                d->value(d->fields.at(i), v);
        }
    } catch (...) {
        d->truncateTo(rowStart); // a rejected row leaves no half of itself behind
        throw;
    }
}

QByteArray DataPacket::Writer::finish()
{
    if (d->finished)
        throw EFileError(u"数据包已经结束"_s);
    d->put(breakByte);
    d->finished = true;
    QByteArray packet = d->take();
    // Hand back no more than a quarter unused; a small packet is not copied for it.
    if (packet.capacity() - packet.size() > std::max<qsizetype>(initialSize, packet.size() / 4))
        packet.squeeze();
    return packet;
}

QByteArray DataPacket::encode(const FieldDefs &fields, const QList<Row> &rows)
{
    Writer writer(fields);
    for (const Row &row : rows)
        writer.addRow(row);
    return writer.finish();
}
