#include "data/DataPacket.h"

#include "data/FieldValue.h"
#include "platform/Cbor.h"
#include "platform/Errors.h"
#include "platform/Utf8.h"

#include <QStringEncoder>
#include <QtEndian>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

// CBOR written by hand into one growing buffer: the packet's shape is fixed, and a 200,000-row
// table should cost little more than its bytes. Integers and lengths take their shortest head;
// floats are always 8-byte doubles; "rows" is an indefinite-length array closed by finish().

namespace {

using Cbor::Major;
using enum Cbor::Major;
using Cbor::headSize;
using Cbor::writeHead;
constexpr char nullByte = char(Cbor::nullByte);
constexpr char falseByte = char(Cbor::falseByte);
constexpr char trueByte = char(Cbor::trueByte);
constexpr char doubleByte = char(Cbor::doubleByte);
constexpr char indefiniteArray = char(Cbor::indefiniteArray);
constexpr char breakByte = char(Cbor::breakByte);
constexpr qsizetype initialSize = 4 * 1024;
constexpr qsizetype maxHintedSize = qsizetype(1) << 28;

} // namespace

struct DataPacket::Writer::Impl {
    FieldDefs fields;
    QByteArray out; // grown ahead of need; only the first len bytes are the packet
    qsizetype len = 0;
    QStringEncoder utf8{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    bool finished = false;

    char *room(qsizetype n)
    {
        if (out.size() - len < n)
            out.resize(std::max(out.size() * 2, len + n + 4096));
        return out.data() + len;
    }

    void put(char c)
    {
        *room(1) = c;
        ++len;
    }

    void head(Major major, quint64 value) { len += writeHead(room(9), major, value); }

    void integer(qint64 v)
    {
        if (v >= 0)
            head(Unsigned, quint64(v));
        else
            head(Negative, ~quint64(v)); // -1 - v
    }

    void real(double d)
    {
        char *p = room(9);
        p[0] = doubleByte;
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        qToBigEndian(bits, p + 1);
        len += 9;
    }

    // Field names, keys and most values are ASCII: checked while they are copied.
    void text(QStringView s)
    {
        const qsizetype size = s.size();
        char *p = room(9 + size);
        const int h = writeHead(p, Text, quint64(size));
        if (copyAscii(s.utf16(), size, p + h)) {
            len += h + size;
            return;
        }
        utf8Text(s);
    }

    // Encodes straight into the buffer after room for the longest head the text could need,
    // then moves it up when its real length takes a shorter one.
    void utf8Text(QStringView s)
    {
        const qsizetype most = utf8.requiredSpace(s.size());
        char *p = room(9 + most);
        const int guess = headSize(quint64(most));
        const qsizetype n = utf8.appendToBuffer(p + guess, s) - (p + guess);
        const int need = writeHead(p, Text, quint64(n));
        if (need != guess)
            std::memmove(p + need, p + guess, size_t(n));
        len += need + n;
    }

    void bytes(const QByteArray &b)
    {
        head(Bytes, quint64(b.size()));
        std::memcpy(room(b.size()), b.constData(), size_t(b.size()));
        len += b.size();
    }

    void dateTime(const QDateTime &dt)
    {
        head(Tag, 1);
        const qint64 ms = dt.toMSecsSinceEpoch();
        if (ms % 1000 == 0)
            integer(ms / 1000);
        else
            real(double(ms) / 1000.0);
    }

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
    d->out.resize(std::clamp<qsizetype>(sizeHint, initialSize, maxHintedSize));
    d->beginPacket();
}

QByteArray DataPacket::encodeValue(const FieldDef &field, const QVariant &value)
{
    Writer::Impl impl;
    if (FieldValue::isNull(value))
        impl.put(nullByte);
    else
        impl.value(field, value);
    impl.out.truncate(impl.len);
    return impl.out;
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
    impl.out.resize(size);
    impl.beginPacket();
    impl.out.truncate(impl.len);
    return impl.out;
}

DataPacket::Writer::~Writer() = default;

void DataPacket::Writer::addRow(const Row &row)
{
    if (d->finished)
        throw EFileError(u"数据包已结束，不能再添加记录"_s);
    const qsizetype width = d->fields.size();
    if (row.size() != width)
        throw EFileError(u"无法编码记录：有%1个值，字段却有%2个"_s.arg(row.size()).arg(width));
    const qsizetype rowStart = d->len;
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
        d->len = rowStart; // a rejected row leaves no half of itself behind
        throw;
    }
}

QByteArray DataPacket::Writer::finish()
{
    if (d->finished)
        throw EFileError(u"数据包已经结束"_s);
    d->put(breakByte);
    d->finished = true;
    d->out.truncate(d->len);
    // Hand back no more than a quarter unused; a small packet is not copied for it.
    if (d->out.capacity() - d->len > std::max<qsizetype>(initialSize, d->len / 4))
        d->out.squeeze();
    return std::exchange(d->out, {});
}

QByteArray DataPacket::encode(const FieldDefs &fields, const QList<Row> &rows)
{
    Writer writer(fields);
    for (const Row &row : rows)
        writer.addRow(row);
    return writer.finish();
}
