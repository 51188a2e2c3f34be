#include "data/DataPacket.h"

#include "data/FieldValue.h"
#include "platform/Errors.h"

#include <QStringEncoder>
#include <QtEndian>

#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

// CBOR written by hand into one growing buffer: the packet's shape is fixed, and a 200,000-row
// table should cost little more than its bytes. Integers and lengths take their shortest head;
// floats are always 8-byte doubles; "rows" is an indefinite-length array closed by finish().

namespace {

enum Major : quint8 { Unsigned = 0, Negative = 1, Bytes = 2, Text = 3, Array = 4, Map = 5, Tag = 6 };
constexpr char nullByte = char(0xF6);
constexpr char falseByte = char(0xF4);
constexpr char trueByte = char(0xF5);
constexpr char doubleByte = char(0xFB);
constexpr char indefiniteArray = char(0x9F);
constexpr char breakByte = char(0xFF);

} // namespace

struct DataPacket::Writer::Impl {
    FieldDefs fields;
    QByteArray out;
    QByteArray scratch;
    QStringEncoder utf8{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    bool finished = false;

    void head(Major major, quint64 value)
    {
        char b[9];
        qsizetype n = 1;
        const char m = char(major << 5);
        if (value < 24) {
            b[0] = char(m | char(value));
        } else if (value <= 0xFF) {
            b[0] = char(m | 24);
            b[1] = char(value);
            n = 2;
        } else if (value <= 0xFFFF) {
            b[0] = char(m | 25);
            qToBigEndian(quint16(value), b + 1);
            n = 3;
        } else if (value <= 0xFFFFFFFFu) {
            b[0] = char(m | 26);
            qToBigEndian(quint32(value), b + 1);
            n = 5;
        } else {
            b[0] = char(m | 27);
            qToBigEndian(quint64(value), b + 1);
            n = 9;
        }
        out.append(b, n);
    }

    void integer(qint64 v)
    {
        if (v >= 0)
            head(Unsigned, quint64(v));
        else
            head(Negative, ~quint64(v)); // -1 - v
    }

    void real(double d)
    {
        char b[9];
        b[0] = doubleByte;
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        qToBigEndian(bits, b + 1);
        out.append(b, 9);
    }

    void text(QStringView s)
    {
        scratch.resize(utf8.requiredSpace(s.size()));
        char *end = utf8.appendToBuffer(scratch.data(), s);
        const qsizetype n = end - scratch.constData();
        head(Text, quint64(n));
        out.append(scratch.constData(), n);
    }

    void bytes(const QByteArray &b)
    {
        head(Bytes, quint64(b.size()));
        out.append(b);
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
            out.append(v.toBool() ? trueByte : falseByte);
            return;
        }
        break;
    case FieldType::DateTime:
    case FieldType::Bytes:
        break;
    }
    const QVariant c = FieldValue::coerce(field, v);
    if (FieldValue::isNull(c)) {
        out.append(nullByte);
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
        out.append(c.toBool() ? trueByte : falseByte);
        return;
    case FieldType::DateTime:
        return dateTime(c.toDateTime());
    case FieldType::Bytes:
        return bytes(c.toByteArray());
    }
}

DataPacket::Writer::Writer(const FieldDefs &fields)
    : d(std::make_unique<Impl>())
{
    d->fields = fields;
    d->out.reserve(64 * 1024);
    d->head(Map, 2);
    d->text(u"fields");
    d->head(Array, quint64(fields.size()));
    for (const FieldDef &f : fields) {
        d->head(Map, 3);
        d->text(u"name");
        d->text(f.name);
        d->text(u"type");
        d->text(fieldTypeName(f.type));
        d->text(u"size");
        d->integer(f.size);
    }
    d->text(u"rows");
    d->out.append(indefiniteArray);
}

DataPacket::Writer::~Writer() = default;

void DataPacket::Writer::addRow(const Row &row)
{
    if (d->finished)
        throw EFileError(u"Cannot add a row to a finished data packet"_s);
    const qsizetype width = d->fields.size();
    if (row.size() != width)
        throw EFileError(u"Cannot encode a row of %1 values for %2 fields"_s.arg(row.size()).arg(width));
    // Double the buffer ahead of need rather than in many small steps.
    if (d->out.capacity() - d->out.size() < 4096)
        d->out.reserve(d->out.capacity() * 2);
    const qsizetype rowStart = d->out.size();
    d->head(Array, quint64(width));
    try {
        for (qsizetype i = 0; i < width; ++i) {
            const QVariant &v = row.at(i);
            if (FieldValue::isNull(v))
                d->out.append(nullByte);
            else
                d->value(d->fields.at(i), v);
        }
    } catch (...) {
        d->out.truncate(rowStart); // a rejected row leaves no half of itself behind
        throw;
    }
}

QByteArray DataPacket::Writer::finish()
{
    if (d->finished)
        throw EFileError(u"The data packet was already finished"_s);
    d->out.append(breakByte);
    d->finished = true;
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
