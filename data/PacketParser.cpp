#include "data/PacketParser.h"

#include "data/FieldValue.h"
#include "platform/Errors.h"

#include <QCborStreamReader>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Declared counts are only hints: a reservation never exceeds this many elements.
constexpr qsizetype reserveCap = 1 << 16;

QString cborTypeName(const QCborStreamReader &r)
{
    switch (r.type()) {
    case QCborStreamReader::UnsignedInteger:
    case QCborStreamReader::NegativeInteger:
        return u"integer"_s;
    case QCborStreamReader::ByteString:
        return u"byte string"_s;
    case QCborStreamReader::TextString:
        return u"text"_s;
    case QCborStreamReader::Array:
        return u"array"_s;
    case QCborStreamReader::Map:
        return u"map"_s;
    case QCborStreamReader::Tag:
        return u"tag %1"_s.arg(quint64(r.toTag()));
    case QCborStreamReader::SimpleType:
        if (r.isBool())
            return u"boolean"_s;
        if (r.isNull())
            return u"null"_s;
        return u"simple value %1"_s.arg(int(r.toSimpleType()));
    case QCborStreamReader::HalfFloat:
    case QCborStreamReader::Float:
    case QCborStreamReader::Double:
        return u"float"_s;
    case QCborStreamReader::Invalid:
        break;
    }
    return u"nothing"_s;
}

class Parser final {
public:
    Parser(QByteArrayView bytes, KeepRows keep, const QString &context, qint64 base)
        : m_bytes(bytes), m_keep(keep == KeepRows::Yes), m_context(context), m_base(base)
    {
    }

    ParsedPacket run();

private:
    [[noreturn]] void fail(QCborStreamReader &r, const QString &why) const;
    // Fails when the reader stopped on damaged data.
    void checkError(QCborStreamReader &r) const;
    // Fails as above, and when no item is where one must be.
    void checkItem(QCborStreamReader &r) const;
    void advance(QCborStreamReader &r) const;
    void enter(QCborStreamReader &r) const;
    void leave(QCborStreamReader &r) const;
    template <typename Container>
    Container readChunks(QCborStreamReader &r,
                         QCborStreamReader::StringResult<Container> (QCborStreamReader::*read)()) const;
    // Definite-length strings come straight from the input: one bounds check, one UTF-8
    // check, and no copy when only checking.
    bool plainString(QCborStreamReader &r, QByteArrayView &data) const;
    QString readText(QCborStreamReader &r, bool keep = true) const;
    QByteArray readBytes(QCborStreamReader &r, bool keep = true) const;
    qsizetype reserveFor(QCborStreamReader &r, qsizetype minItemBytes) const;

    void parseFields(QCborStreamReader &r);
    FieldDef parseField(QCborStreamReader &r, qsizetype number);
    void parseRows(QCborStreamReader &r);
    QVariant readValue(QCborStreamReader &r, const FieldDef &field, qsizetype row);
    QVariant readDateTime(QCborStreamReader &r, const FieldDef &field, qsizetype row);
    qint64 readInteger(QCborStreamReader &r, qsizetype row, const FieldDef &field);

    QByteArrayView m_bytes;
    bool m_keep;
    QString m_context;
    qint64 m_base;
    qint64 m_readerBase = 0; // where the reader in use starts within m_bytes
    ParsedPacket m_out;
};

void Parser::fail(QCborStreamReader &r, const QString &why) const
{
    const qint64 at = m_base + m_readerBase + r.currentOffset();
    throw EFileError(u"%1: %2 (byte %3)"_s.arg(m_context, why).arg(at));
}

void Parser::checkError(QCborStreamReader &r) const
{
    const QCborError error = r.lastError();
    if (error == QCborError::EndOfFile)
        fail(r, u"the data ends too early"_s);
    if (error == QCborError::DataTooLarge)
        fail(r, u"a declared length or count is too large"_s);
    if (error != QCborError::NoError)
        fail(r, error.toString());
}

void Parser::checkItem(QCborStreamReader &r) const
{
    checkError(r);
    if (r.isInvalid())
        fail(r, u"the data ends too early"_s);
}

void Parser::advance(QCborStreamReader &r) const
{
    r.next(1);
    checkError(r);
}

void Parser::enter(QCborStreamReader &r) const
{
    r.enterContainer();
    checkError(r);
}

void Parser::leave(QCborStreamReader &r) const
{
    r.leaveContainer();
    checkError(r);
}

template <typename Container>
Container Parser::readChunks(QCborStreamReader &r,
                             QCborStreamReader::StringResult<Container> (QCborStreamReader::*read)()) const
{
    Container data;
    auto chunk = (r.*read)();
    while (chunk.status == QCborStreamReader::Ok) {
        data += chunk.data;
        chunk = (r.*read)();
    }
    if (chunk.status == QCborStreamReader::Error) {
        checkError(r);
        fail(r, u"a string is damaged"_s);
    }
    return data;
}

bool Parser::plainString(QCborStreamReader &r, QByteArrayView &data) const
{
    if (!r.isLengthKnown())
        return false;
    const qint64 at = m_readerBase + r.currentOffset();
    const quint8 info = quint8(m_bytes[at]) & 0x1F;
    const qint64 head = info < 24 ? 1 : info == 24 ? 2 : info == 25 ? 3 : info == 26 ? 5 : 9;
    const quint64 length = r.length();
    if (length > quint64(m_bytes.size() - at - head))
        return false; // Qt's reader reports it
    data = m_bytes.sliced(at + head, qsizetype(length));
    return true;
}

QString Parser::readText(QCborStreamReader &r, bool keep) const
{
    QByteArrayView raw;
    if (!plainString(r, raw))
        return readChunks(r, &QCborStreamReader::readString);
    if (!raw.isValidUtf8())
        fail(r, u"invalid UTF-8 text"_s);
    QString text = keep ? QString::fromUtf8(raw) : QString();
    advance(r);
    return text;
}

QByteArray Parser::readBytes(QCborStreamReader &r, bool keep) const
{
    QByteArrayView raw;
    if (!plainString(r, raw))
        return readChunks(r, &QCborStreamReader::readByteArray);
    QByteArray bytes = keep ? raw.toByteArray() : QByteArray();
    advance(r);
    return bytes;
}

qsizetype Parser::reserveFor(QCborStreamReader &r, qsizetype minItemBytes) const
{
    if (!r.isLengthKnown())
        return 0;
    const qint64 left = m_bytes.size() - m_readerBase - r.currentOffset();
    const quint64 fits = quint64(std::max<qint64>(left, 0) / std::max<qsizetype>(minItemBytes, 1));
    return qsizetype(std::min<quint64>({r.length(), fits, quint64(reserveCap)}));
}

ParsedPacket Parser::run()
{
    QCborStreamReader r(m_bytes.data(), m_bytes.size());
    if (m_bytes.isEmpty())
        fail(r, u"the packet is empty"_s);
    checkItem(r);
    if (!r.isMap())
        fail(r, u"the packet is a %1, not a map"_s.arg(cborTypeName(r)));
    enter(r);
    bool haveFields = false;
    bool haveRows = false;
    qint64 rowsBegin = -1;
    qint64 rowsEnd = -1;
    while (r.hasNext()) {
        checkItem(r);
        if (!r.isString())
            fail(r, u"a packet key is a %1, not text"_s.arg(cborTypeName(r)));
        const QString key = readText(r);
        checkItem(r);
        if (key == u"fields"_s) {
            if (haveFields)
                fail(r, u"the packet holds \"fields\" twice"_s);
            haveFields = true;
            parseFields(r);
        } else if (key == u"rows"_s) {
            if (haveRows)
                fail(r, u"the packet holds \"rows\" twice"_s);
            haveRows = true;
            if (haveFields) {
                parseRows(r);
            } else {
                // Rows ahead of their fields: note where they lie, check them once the
                // fields are known.
                rowsBegin = r.currentOffset();
                r.next(3);
                checkError(r);
                rowsEnd = r.currentOffset();
            }
        } else {
            fail(r, u"the packet holds an unknown key \"%1\""_s.arg(key));
        }
    }
    checkError(r);
    leave(r);
    if (!haveFields)
        fail(r, u"the packet has no \"fields\""_s);
    if (!haveRows)
        fail(r, u"the packet has no \"rows\""_s);
    if (r.currentOffset() != m_bytes.size())
        fail(r, u"data follows the end of the packet"_s);
    if (rowsBegin >= 0) {
        const QByteArrayView rows = m_bytes.sliced(rowsBegin, rowsEnd - rowsBegin);
        QCborStreamReader rowsReader(rows.data(), rows.size());
        m_readerBase = rowsBegin;
        checkItem(rowsReader);
        parseRows(rowsReader);
    }
    return std::move(m_out);
}

void Parser::parseFields(QCborStreamReader &r)
{
    if (!r.isArray())
        fail(r, u"\"fields\" is a %1, not an array"_s.arg(cborTypeName(r)));
    // A field entry takes at least 17 bytes ({"name":"","type":"bytes","size":0} and kin).
    m_out.fields.reserve(reserveFor(r, 17));
    enter(r);
    while (r.hasNext()) {
        checkItem(r);
        m_out.fields.append(parseField(r, m_out.fields.size() + 1));
    }
    checkError(r);
    leave(r);
}

FieldDef Parser::parseField(QCborStreamReader &r, qsizetype number)
{
    if (!r.isMap())
        fail(r, u"field %1 is a %2, not a map"_s.arg(number).arg(cborTypeName(r)));
    FieldDef field;
    bool haveName = false;
    bool haveType = false;
    bool haveSize = false;
    enter(r);
    while (r.hasNext()) {
        checkItem(r);
        if (!r.isString())
            fail(r, u"field %1 has a key that is a %2, not text"_s.arg(number).arg(cborTypeName(r)));
        const QString key = readText(r);
        checkItem(r);
        auto once = [&](bool &seen) {
            if (seen)
                fail(r, u"field %1 holds \"%2\" twice"_s.arg(number).arg(key));
            seen = true;
        };
        if (key == u"name"_s) {
            once(haveName);
            if (!r.isString())
                fail(r, u"the name of field %1 is a %2, not text"_s.arg(number).arg(cborTypeName(r)));
            field.name = readText(r);
        } else if (key == u"type"_s) {
            once(haveType);
            if (!r.isString())
                fail(r, u"the type of field %1 is a %2, not text"_s.arg(number).arg(cborTypeName(r)));
            const QString type = readText(r);
            if (!fieldTypeFromName(type, field.type))
                fail(r, u"field %1 has the unknown type \"%2\""_s.arg(number).arg(type));
        } else if (key == u"size"_s) {
            once(haveSize);
            if (!r.isUnsignedInteger() || r.toUnsignedInteger() > quint64(std::numeric_limits<int>::max()))
                fail(r, u"the size of field %1 is not an integer from 0 to 2147483647"_s.arg(number));
            field.size = int(r.toUnsignedInteger());
            advance(r);
        } else {
            fail(r, u"field %1 holds an unknown key \"%2\""_s.arg(number).arg(key));
        }
    }
    checkError(r);
    leave(r);
    if (!haveName || !haveType || !haveSize)
        fail(r, u"field %1 lacks \"%2\""_s.arg(number).arg(!haveName ? u"name"_s : !haveType ? u"type"_s : u"size"_s));
    return field;
}

void Parser::parseRows(QCborStreamReader &r)
{
    if (!r.isArray())
        fail(r, u"\"rows\" is a %1, not an array"_s.arg(cborTypeName(r)));
    const FieldDefs &fields = m_out.fields;
    const qsizetype width = fields.size();
    if (m_keep)
        m_out.rows.reserve(reserveFor(r, 1 + width));
    enter(r);
    while (r.hasNext()) {
        checkItem(r);
        const qsizetype number = m_out.rowCount + 1;
        if (!r.isArray())
            fail(r, u"row %1 is a %2, not an array"_s.arg(number).arg(cborTypeName(r)));
        if (r.isLengthKnown() && r.length() != quint64(width))
            fail(r, u"row %1 has %2 values for %3 fields"_s.arg(number).arg(r.length()).arg(width));
        Row row;
        if (m_keep)
            row.reserve(width);
        enter(r);
        for (const FieldDef &field : fields) {
            checkError(r);
            if (!r.hasNext())
                fail(r, u"row %1 has fewer values than the %2 fields"_s.arg(number).arg(width));
            checkItem(r);
            QVariant value = readValue(r, field, number);
            if (m_keep)
                row.append(std::move(value));
        }
        if (r.hasNext())
            fail(r, u"row %1 has more values than the %2 fields"_s.arg(number).arg(width));
        leave(r);
        ++m_out.rowCount;
        if (m_keep)
            m_out.rows.append(std::move(row));
    }
    checkError(r);
    leave(r);
}

qint64 Parser::readInteger(QCborStreamReader &r, qsizetype row, const FieldDef &field)
{
    if (r.isUnsignedInteger()) {
        if (r.toUnsignedInteger() > quint64(std::numeric_limits<qint64>::max()))
            fail(r, u"row %1, field \"%2\": the integer does not fit in 64 bits"_s.arg(row).arg(field.name));
    } else if (quint64(r.toNegativeInteger()) - 1 > quint64(std::numeric_limits<qint64>::max())) {
        fail(r, u"row %1, field \"%2\": the integer does not fit in 64 bits"_s.arg(row).arg(field.name));
    }
    const qint64 value = r.toInteger();
    advance(r);
    return value;
}

// Tag 1 with seconds is what we write; tag 0 with RFC 3339 text is what some encoders write
// for their date-time type, so it is read too.
QVariant Parser::readDateTime(QCborStreamReader &r, const FieldDef &field, qsizetype row)
{
    auto outOfRange = [&]() {
        fail(r, u"row %1, field \"%2\": the date-time lies outside the years 1 to 9999"_s.arg(row).arg(field.name));
    };
    const bool seconds = r.isTag() && r.toTag() == QCborKnownTags::UnixTime_t;
    if (!seconds && !(r.isTag() && r.toTag() == QCborKnownTags::DateTimeString))
        fail(r, u"row %1, field \"%2\": a %3 where datetime belongs"_s.arg(row).arg(field.name, cborTypeName(r)));
    advance(r);
    checkItem(r);
    if (!seconds) {
        if (!r.isString())
            fail(r, u"row %1, field \"%2\": the date-time is a %3, not text"_s.arg(row).arg(field.name, cborTypeName(r)));
        const QString text = readText(r);
        const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!dt.isValid() || dt.timeSpec() == Qt::LocalTime)
            fail(r, u"row %1, field \"%2\": \"%3\" is not an RFC 3339 date-time"_s.arg(row).arg(field.name, text));
        const qint64 secs = dt.toSecsSinceEpoch();
        if (secs < FieldValue::minSeconds || secs > FieldValue::maxSeconds)
            outOfRange();
        return dt.toUTC();
    }
    qint64 msecs = 0;
    if (r.isInteger()) {
        // Compared as magnitudes first, so no value outside 64 bits is ever converted.
        const bool tooLate = r.isUnsignedInteger() && r.toUnsignedInteger() > quint64(FieldValue::maxSeconds);
        const bool tooEarly = r.isNegativeInteger()
            && quint64(r.toNegativeInteger()) > quint64(-FieldValue::minSeconds);
        if (tooLate || tooEarly)
            outOfRange();
        msecs = r.toInteger() * 1000;
    } else if (r.isDouble() || r.isFloat() || r.isFloat16()) {
        const double secs = r.isDouble() ? r.toDouble()
            : r.isFloat()                ? double(r.toFloat())
                                         : double(r.toFloat16());
        if (!(secs >= double(FieldValue::minSeconds) && secs < double(FieldValue::maxSeconds + 1)))
            outOfRange();
        msecs = qint64(std::llround(secs * 1000.0));
    } else {
        fail(r, u"row %1, field \"%2\": the date-time is a %3, not seconds"_s.arg(row).arg(field.name, cborTypeName(r)));
    }
    if (msecs > FieldValue::maxSeconds * 1000 + 999)
        outOfRange();
    advance(r);
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

QVariant Parser::readValue(QCborStreamReader &r, const FieldDef &field, qsizetype row)
{
    if (r.isNull()) {
        advance(r);
        return {};
    }
    auto mismatch = [&]() {
        fail(r, u"row %1, field \"%2\": a %3 where %4 belongs"_s.arg(row)
                    .arg(field.name, cborTypeName(r), fieldTypeName(field.type)));
    };
    switch (field.type) {
    case FieldType::String:
        if (!r.isString())
            mismatch();
        return readText(r, m_keep);
    case FieldType::Integer:
        if (!r.isInteger())
            mismatch();
        return readInteger(r, row, field);
    case FieldType::Float: {
        double value = 0;
        if (r.isDouble())
            value = r.toDouble();
        else if (r.isFloat())
            value = r.toFloat();
        else if (r.isFloat16())
            value = r.toFloat16();
        else if (r.isInteger())
            return double(readInteger(r, row, field));
        else
            mismatch();
        advance(r);
        return value;
    }
    case FieldType::Boolean: {
        if (!r.isBool())
            mismatch();
        const bool value = r.toBool();
        advance(r);
        return value;
    }
    case FieldType::DateTime:
        return readDateTime(r, field, row);
    case FieldType::Bytes:
        if (!r.isByteArray())
            mismatch();
        return readBytes(r, m_keep);
    }
    mismatch();
    return {};
}

} // namespace

ParsedPacket parsePacket(QByteArrayView packet, KeepRows keep, const QString &context,
                         qint64 offsetBase)
{
    return Parser(packet, keep, context, offsetBase).run();
}
