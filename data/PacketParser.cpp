#include "data/PacketParser.h"

#include "data/FieldValue.h"
#include "platform/Cbor.h"
#include "platform/CborValues.h"
#include "platform/Errors.h"

#include <QCborStreamReader>
#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

// A hand-written CBOR scanner over the raw bytes: one pass, no tree, every length checked
// against what is left before it is used. It takes what Qt's QCborStreamReader takes and
// refuses what it refuses, at several hundred MB/s. Its texts are Chinese: a clerk may see them.

namespace {

using Cbor::Head;
using Cbor::Major;
using enum Cbor::Major;
using Cbor::breakByte;
using Cbor::falseByte;
using Cbor::nullByte;
using Cbor::trueByte;

// Rows that come ahead of their fields are skipped first, with as much nesting allowed as Qt's
// QCborStreamReader::next(3) allows: more than a valid packet ever has below "rows".
constexpr int skipLevels = 3;

QString typeName(const Head &h)
{
    switch (h.major) {
    case Unsigned:
    case Negative:
        return u"整数"_s;
    case Bytes:
        return u"字节串"_s;
    case Text:
        return u"文本"_s;
    case Array:
        return u"数组"_s;
    case Map:
        return u"映射"_s;
    case Tag:
        return u"标记%1"_s.arg(h.arg);
    case Simple:
        break;
    }
    switch (Cbor::simpleKind(h)) {
    case Cbor::SimpleKind::False:
    case Cbor::SimpleKind::True:
        return u"布尔值"_s;
    case Cbor::SimpleKind::Null:
        return u"空值"_s;
    case Cbor::SimpleKind::Real:
        return u"浮点数"_s;
    default:
        return u"简单值%1"_s.arg(h.arg);
    }
}

// A field's type as the clerk reads it.
QString fieldTypeText(FieldType type)
{
    switch (type) {
    case FieldType::String:
        return u"字符串"_s;
    case FieldType::Integer:
        return u"整数"_s;
    case FieldType::Float:
        return u"浮点数"_s;
    case FieldType::Boolean:
        return u"布尔值"_s;
    case FieldType::DateTime:
        return u"日期时间"_s;
    case FieldType::Bytes:
        return u"字节串"_s;
    }
    return {};
}

// What Qt's reader reports for these codes, in Chinese.
QString cborErrorText(QCborError::Code code)
{
    switch (code) {
    case QCborError::IllegalNumber:
        return u"数值编码无效"_s;
    case QCborError::UnknownType:
        return u"未知的数据类型"_s;
    case QCborError::IllegalSimpleType:
        return u"简单值编码无效"_s;
    case QCborError::InvalidUtf8String:
        return u"文本的编码无效"_s;
    case QCborError::IllegalType:
        return u"不定长字符串的分段类型不符"_s;
    case QCborError::UnexpectedBreak:
        return u"出现了意外的结束标记"_s;
    case QCborError::EndOfFile:
        return u"数据提前结束"_s;
    case QCborError::DataTooLarge:
        return u"声明的长度或个数过大"_s;
    case QCborError::NestingTooDeep:
        return u"嵌套层次过深"_s;
    default:
        return u"数据编码无效"_s;
    }
}

// The keys of a packet and of a field entry, by what they hold.
QString keyText(QAnyStringView key)
{
    if (key == u"fields")
        return u"字段表"_s;
    if (key == u"rows")
        return u"记录表"_s;
    if (key == u"name")
        return u"名称"_s;
    if (key == u"type")
        return u"类型"_s;
    if (key == u"size")
        return u"长度"_s;
    return key.toString();
}

// A streamed packet's bytes ended inside an item: it is read again once more bytes came.
struct NeedMore {};

class Parser final {
public:
    Parser(QByteArrayView bytes, KeepRows keep, const QString &context, qint64 base)
        : m_data(reinterpret_cast<const uchar *>(bytes.data()))
        , m_size(bytes.size())
        , m_keep(keep == KeepRows::Yes)
        , m_context(context)
        , m_base(base)
    {
    }

    ParsedPacket run();

    // A packet in pieces: each window holds the bytes not yet taken, base is where it begins
    // in the packet. advance() reads as far as they go and tells how many it took; final says
    // no more will come, so that an end inside an item is an error.
    void setWindow(QByteArrayView bytes, qint64 base, bool final);
    qsizetype advance();
    // Raises unless the packet was complete.
    ParsedPacket finish();

private:
    [[noreturn]] void fail(qsizetype at, const QString &why) const;
    [[noreturn]] void fail(qsizetype at, QCborError::Code code) const;
    [[noreturn]] void fail(qsizetype at, Cbor::Error error) const;
    [[noreturn]] void endsEarly(qsizetype at) const
    {
        if (m_streaming && !m_final)
            throw NeedMore{};
        fail(at, u"数据提前结束"_s);
    }

    // Reads the head at the current position and moves past it; a break is returned as an
    // indefinite simple value.
    Head head();
    // A head where an item must be: a break is an error.
    Head item();
    void enter(const Head &container) const;
    // Inside a container: true while it has another item (a definite one counts down).
    bool hasNext(const Head &container, quint64 &left);
    // The UTF-8 of a text (or the bytes of a byte string) whose head was just read, checked;
    // a view of the input, or of m_chunks for a chunked one.
    QByteArrayView string(const Head &h);
    // Moves past an item whose head was just read, checking it as Qt's reader would.
    void skip(Head h, int levels);
    qsizetype reserveFor(const Head &h, qsizetype minItemBytes) const;

    // A key of the packet map and the head of its value.
    std::pair<QByteArrayView, Head> entry();
    void once(bool &seen, const Head &value, const char *key) const;
    [[noreturn]] void unknownKey(QByteArrayView key, const Head &value) const;
    void parseFields(const Head &h);
    FieldDef parseField(const Head &h, qsizetype number);
    void parseRows(const Head &h);
    void enterRows(const Head &h);
    void parseRow();
    // Checks one value and appends it to out, when given.
    void readValue(const FieldDef &field, qsizetype row, Row *out);
    void readDateTime(const Head &tag, const FieldDef &field, qsizetype row, Row *out);
    qint64 readInteger(const Head &h, const FieldDef &field, qsizetype row) const;

    const uchar *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    bool m_keep;
    QString m_context;
    qint64 m_base;
    QByteArray m_chunks;
    ParsedPacket m_out;

    // The reading of a packet in pieces, and what it goes back to when a piece ends early.
    bool m_streaming = false;
    bool m_final = false;
    struct Progress {
        enum Stage { Top, Entries, Rows, Done } stage = Top;
        Head top;
        quint64 topLeft = 0;
        Head rows;
        quint64 rowsLeft = 0;
        bool haveFields = false;
        bool haveRows = false;
        qsizetype pos = 0;
        qsizetype rowCount = 0;
    } m_progress;
    bool step(Progress &p);
};

void Parser::fail(qsizetype at, const QString &why) const
{
    // One pass, so that a percent sign in the reason is not taken for a marker.
    throw EFileError(u"%1：%2（第%3字节）"_s.arg(m_context, why, QString::number(m_base + at)));
}

void Parser::fail(qsizetype at, QCborError::Code code) const
{
    fail(at, cborErrorText(code));
}

void Parser::fail(qsizetype at, Cbor::Error error) const
{
    switch (error) {
    case Cbor::Error::None:
    case Cbor::Error::EndsEarly:
        endsEarly(at);
    case Cbor::Error::IllegalNumber:
        fail(at, QCborError::IllegalNumber);
    case Cbor::Error::UnknownType:
        fail(at, QCborError::UnknownType);
    case Cbor::Error::IllegalSimpleType:
        fail(at, QCborError::IllegalSimpleType);
    case Cbor::Error::TooLarge:
        fail(at, QCborError::DataTooLarge);
    case Cbor::Error::InvalidUtf8:
        fail(at, QCborError::InvalidUtf8String);
    case Cbor::Error::IllegalType:
        fail(at, QCborError::IllegalType);
    case Cbor::Error::UnexpectedBreak:
        fail(at, QCborError::UnexpectedBreak);
    }
    endsEarly(at);
}

inline Head Parser::head()
{
    Head h;
    const Cbor::Error e = Cbor::readHead(m_data, m_size, m_pos, h);
    if (e != Cbor::Error::None) [[unlikely]]
        fail(m_pos, e);
    return h;
}

// Qt's reader refuses an oversized count when the container is entered, after its type.
inline void Parser::enter(const Head &h) const
{
    if (!h.indefinite && h.arg > (h.major == Map ? Cbor::MaxMapCount : Cbor::MaxArrayCount))
        fail(h.at, QCborError::DataTooLarge);
}

inline Head Parser::item()
{
    const Head h = head();
    if (h.major == Simple && h.indefinite)
        fail(h.at, QCborError::UnexpectedBreak);
    return h;
}

inline bool Parser::hasNext(const Head &container, quint64 &left)
{
    if (!container.indefinite)
        return left-- > 0;
    if (m_pos >= m_size)
        endsEarly(m_pos);
    if (m_data[m_pos] != breakByte)
        return true;
    ++m_pos;
    return false;
}

QByteArrayView Parser::string(const Head &h)
{
    if (!h.indefinite) {
        QByteArrayView data;
        const Cbor::Error e = Cbor::readString(m_data, m_size, m_pos, h, Cbor::MaxStringLength, data);
        if (e == Cbor::Error::InvalidUtf8)
            fail(h.at, u"文本的编码无效"_s);
        if (e != Cbor::Error::None)
            fail(h.at, e);
        return data;
    }
    // Each chunk is a definite string of the same kind, and a text chunk is whole UTF-8.
    m_chunks.clear();
    qsizetype errorAt = 0;
    const Cbor::Error e = Cbor::readChunks(m_data, m_size, m_pos, h.major, Cbor::MaxStringLength,
                                           [this](QByteArrayView piece) { m_chunks.append(piece); }, errorAt);
    if (e != Cbor::Error::None)
        fail(errorAt, e);
    return m_chunks;
}

void Parser::skip(Head h, int levels)
{
    if (levels < 0)
        fail(h.at, QCborError::NestingTooDeep);
    switch (h.major) {
    case Text:
        // Worded as Qt's reader words it while skipping.
        if (!h.indefinite && h.arg <= quint64(m_size - m_pos) && !isValidUtf8(m_data + m_pos, qsizetype(h.arg)))
            fail(m_pos, QCborError::InvalidUtf8String);
        string(h);
        return;
    case Bytes:
        string(h);
        return;
    case Array:
    case Map: {
        enter(h);
        quint64 left = h.major == Map ? h.arg * 2 : h.arg;
        // A tag and the item it marks count as one item, on the same level.
        auto next = [&] {
            Head child = item();
            while (child.major == Tag)
                child = item();
            skip(child, levels - 1);
        };
        while (hasNext(h, left)) {
            next();
            if (h.major == Map && h.indefinite)
                next();
        }
        return;
    }
    default:
        return; // a tag alone, as Qt's next() takes it: what it marks follows as the next item
    }
}

qsizetype Parser::reserveFor(const Head &h, qsizetype minItemBytes) const
{
    if (h.indefinite)
        return 0;
    const quint64 fits = quint64(m_size - m_pos) / quint64(std::max<qsizetype>(minItemBytes, 1));
    return qsizetype(std::min<quint64>({h.arg, fits, quint64(Cbor::MaxReserve)}));
}

ParsedPacket Parser::run()
{
    if (m_size == 0)
        fail(0, u"数据包为空"_s);
    const Head top = item();
    if (top.major != Map)
        fail(top.at, u"数据包是%1，不是映射"_s.arg(typeName(top)));
    enter(top);
    bool haveFields = false;
    bool haveRows = false;
    qsizetype rowsBegin = -1;
    quint64 left = top.arg;
    while (hasNext(top, left)) {
        const auto [key, value] = entry();
        if (key == "fields") {
            once(haveFields, value, "fields");
            parseFields(value);
        } else if (key == "rows") {
            once(haveRows, value, "rows");
            if (haveFields) {
                parseRows(value);
            } else {
                // Rows ahead of their fields: note where they lie, check them once the
                // fields are known.
                rowsBegin = value.at;
                skip(value, skipLevels);
            }
        } else {
            unknownKey(key, value);
        }
    }
    if (!haveFields)
        fail(m_pos, u"数据包缺少字段表"_s);
    if (!haveRows)
        fail(m_pos, u"数据包缺少记录表"_s);
    if (m_pos != m_size)
        fail(m_pos, u"数据包结束后还有多余的数据"_s);
    if (rowsBegin >= 0) {
        m_pos = rowsBegin;
        parseRows(item());
    }
    return std::move(m_out);
}

std::pair<QByteArrayView, Head> Parser::entry()
{
    const Head keyHead = item();
    if (keyHead.major != Text)
        fail(keyHead.at, u"数据包的键是%1，不是文本"_s.arg(typeName(keyHead)));
    const QByteArrayView key = string(keyHead);
    return {key, item()};
}

void Parser::once(bool &seen, const Head &value, const char *key) const
{
    if (seen)
        fail(value.at, u"数据包中%1出现了两次"_s.arg(keyText(QLatin1StringView(key))));
    seen = true;
}

void Parser::unknownKey(QByteArrayView key, const Head &value) const
{
    fail(value.at, u"数据包含有未知的键“%1”"_s.arg(QString::fromUtf8(key)));
}

void Parser::parseFields(const Head &h)
{
    if (h.major != Array)
        fail(h.at, u"字段表是%1，不是数组"_s.arg(typeName(h)));
    enter(h);
    // A field entry takes at least 17 bytes ({"name":"","type":"bytes","size":0} and kin).
    m_out.fields.reserve(reserveFor(h, 17));
    quint64 left = h.arg;
    while (hasNext(h, left))
        m_out.fields.append(parseField(item(), m_out.fields.size() + 1));
}

FieldDef Parser::parseField(const Head &h, qsizetype number)
{
    if (h.major != Map)
        fail(h.at, u"第%1个字段是%2，不是映射"_s.arg(number).arg(typeName(h)));
    enter(h);
    FieldDef field;
    bool haveName = false;
    bool haveType = false;
    bool haveSize = false;
    quint64 left = h.arg;
    while (hasNext(h, left)) {
        const Head keyHead = item();
        if (keyHead.major != Text)
            fail(keyHead.at, u"第%1个字段的键是%2，不是文本"_s.arg(number).arg(typeName(keyHead)));
        const QString key = Cbor::toText(string(keyHead));
        const Head value = item();
        auto once = [&](bool &seen) {
            if (seen)
                fail(value.at, u"第%1个字段中%2出现了两次"_s.arg(number).arg(keyText(key)));
            seen = true;
        };
        if (key == u"name"_s) {
            once(haveName);
            if (value.major != Text)
                fail(value.at, u"第%1个字段的名称是%2，不是文本"_s.arg(number).arg(typeName(value)));
            field.name = Cbor::toText(string(value));
        } else if (key == u"type"_s) {
            once(haveType);
            if (value.major != Text)
                fail(value.at, u"第%1个字段的类型是%2，不是文本"_s.arg(number).arg(typeName(value)));
            const QString type = Cbor::toText(string(value));
            if (!fieldTypeFromName(type, field.type))
                fail(value.at, u"第%1个字段的类型“%2”未知"_s.arg(number).arg(type));
        } else if (key == u"size"_s) {
            once(haveSize);
            if (value.major != Unsigned || value.arg > quint64(std::numeric_limits<int>::max()))
                fail(value.at, u"第%1个字段的长度不是0到2147483647之间的整数"_s.arg(number));
            field.size = int(value.arg);
        } else {
            fail(value.at, u"第%1个字段含有未知的键“%2”"_s.arg(number).arg(key));
        }
    }
    if (!haveName || !haveType || !haveSize)
        fail(m_pos, u"第%1个字段缺少%2"_s.arg(number).arg(!haveName ? u"名称"_s : !haveType ? u"类型"_s : u"长度"_s));
    return field;
}

void Parser::enterRows(const Head &h)
{
    if (h.major != Array)
        fail(h.at, u"记录表是%1，不是数组"_s.arg(typeName(h)));
    enter(h);
}

void Parser::parseRows(const Head &h)
{
    enterRows(h);
    if (m_keep)
        m_out.rows.reserve(reserveFor(h, 1 + m_out.fields.size()));
    quint64 left = h.arg;
    while (hasNext(h, left))
        parseRow();
}

void Parser::parseRow()
{
    const FieldDefs &fields = m_out.fields;
    const qsizetype width = fields.size();
    const Head rowHead = item();
    const qsizetype number = m_out.rowCount + 1;
    if (rowHead.major != Array)
        fail(rowHead.at, u"第%1条记录是%2，不是数组"_s.arg(number).arg(typeName(rowHead)));
    if (!rowHead.indefinite && rowHead.arg != quint64(width))
        fail(rowHead.at, u"第%1条记录有%2个值，字段却有%3个"_s.arg(number).arg(rowHead.arg).arg(width));
    Row row;
    Row *out = nullptr;
    if (m_keep) {
        row.reserve(width);
        out = &row;
    }
    for (const FieldDef &field : fields) {
        if (rowHead.indefinite) {
            if (m_pos >= m_size)
                endsEarly(m_pos);
            if (m_data[m_pos] == breakByte)
                fail(m_pos, u"第%1条记录的值少于%2个字段"_s.arg(number).arg(width));
        }
        readValue(field, number, out);
    }
    if (rowHead.indefinite) {
        if (m_pos >= m_size)
            endsEarly(m_pos);
        if (m_data[m_pos] != breakByte)
            fail(m_pos, u"第%1条记录的值多于%2个字段"_s.arg(number).arg(width));
        ++m_pos;
    }
    ++m_out.rowCount;
    if (m_keep)
        m_out.rows.append(std::move(row));
}

qint64 Parser::readInteger(const Head &h, const FieldDef &field, qsizetype row) const
{
    qint64 value = 0;
    if (!Cbor::toInteger(h, value))
        fail(h.at, u"第%1条记录，字段“%2”：整数超出64位"_s.arg(row).arg(field.name));
    return value;
}

// Tag 1 with seconds is what we write; tag 0 with RFC 3339 text is what some encoders write
// for their date-time type, so it is read too.
void Parser::readDateTime(const Head &tag, const FieldDef &field, qsizetype row, Row *out)
{
    const bool seconds = Cbor::isTag(tag, Cbor::EpochSecondsTag);
    if (!seconds && !Cbor::isTag(tag, Cbor::DateTimeTextTag))
        fail(tag.at, u"第%1条记录，字段“%2”：应为日期时间，却是%3"_s.arg(row).arg(field.name, typeName(tag)));
    const Head h = item();
    auto outOfRange = [&]() {
        fail(h.at, u"第%1条记录，字段“%2”：日期时间不在1年至9999年之间"_s.arg(row).arg(field.name));
    };
    if (!seconds) {
        if (h.major != Text)
            fail(h.at, u"第%1条记录，字段“%2”：日期时间是%3，不是文本"_s.arg(row).arg(field.name, typeName(h)));
        const QString text = Cbor::toText(string(h));
        const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!dt.isValid() || dt.timeSpec() == Qt::LocalTime)
            fail(h.at, u"第%1条记录，字段“%2”：“%3”不是有效的日期时间"_s.arg(row).arg(field.name, text));
        const qint64 secs = dt.toSecsSinceEpoch();
        if (secs < FieldValue::minSeconds || secs > FieldValue::maxSeconds)
            outOfRange();
        if (out)
            out->append(dt.toUTC());
        return;
    }
    qint64 msecs = 0;
    if (h.major == Unsigned || h.major == Negative) {
        // Compared as magnitudes, so no value outside 64 bits is ever converted.
        const bool tooLate = h.major == Unsigned && h.arg > quint64(FieldValue::maxSeconds);
        const bool tooEarly = h.major == Negative && h.arg >= quint64(-FieldValue::minSeconds);
        if (tooLate || tooEarly)
            outOfRange();
        msecs = (h.major == Unsigned ? qint64(h.arg) : -1 - qint64(h.arg)) * 1000;
    } else if (h.isFloat()) {
        const double secs = Cbor::toReal(h);
        if (!(secs >= double(FieldValue::minSeconds) && secs < double(FieldValue::maxSeconds + 1)))
            outOfRange();
        msecs = qint64(std::llround(secs * 1000.0));
    } else {
        fail(h.at, u"第%1条记录，字段“%2”：日期时间是%3，不是秒数"_s.arg(row).arg(field.name, typeName(h)));
    }
    if (msecs > FieldValue::maxSeconds * 1000 + 999)
        outOfRange();
    if (out)
        out->append(QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC));
}

void Parser::readValue(const FieldDef &field, qsizetype row, Row *out)
{
    // Short texts and small integers, the bulk of a table, take no general head.
    if (m_pos < m_size) {
        const uchar b = m_data[m_pos];
        if (field.type == FieldType::String && b >= 0x60 && b < 0x78
            && qsizetype(b - 0x60) < m_size - m_pos) {
            const uchar *text = m_data + m_pos + 1;
            const qsizetype n = b - 0x60;
            if (isValidUtf8(text, n)) {
                m_pos += 1 + n;
                if (out)
                    out->append(Cbor::toText(QByteArrayView(text, n)));
                return;
            }
        } else if (field.type == FieldType::Integer && b < 0x18) {
            ++m_pos;
            if (out)
                out->append(qint64(b));
            return;
        }
    }
    const Head h = item();
    if (h.first == nullByte) {
        if (out)
            out->append(QVariant());
        return;
    }
    auto mismatch = [&]() {
        fail(h.at, u"第%1条记录，字段“%2”：应为%4，却是%3"_s.arg(row)
                       .arg(field.name, typeName(h), fieldTypeText(field.type)));
    };
    switch (field.type) {
    case FieldType::String: {
        if (h.major != Text)
            mismatch();
        const QByteArrayView text = string(h);
        if (out)
            out->append(Cbor::toText(text));
        return;
    }
    case FieldType::Integer: {
        if (h.major != Unsigned && h.major != Negative)
            mismatch();
        const qint64 value = readInteger(h, field, row);
        if (out)
            out->append(value);
        return;
    }
    case FieldType::Float: {
        double value = 0;
        if (h.isFloat())
            value = Cbor::toReal(h);
        else if (h.major == Unsigned || h.major == Negative)
            value = double(readInteger(h, field, row));
        else
            mismatch();
        if (out)
            out->append(value);
        return;
    }
    case FieldType::Boolean:
        if (h.first != falseByte && h.first != trueByte)
            mismatch();
        if (out)
            out->append(h.first == trueByte);
        return;
    case FieldType::DateTime:
        readDateTime(h, field, row, out);
        return;
    case FieldType::Bytes: {
        if (h.major != Bytes)
            mismatch();
        const QByteArrayView bytes = string(h);
        if (out)
            out->append(bytes.toByteArray());
        return;
    }
    }
    mismatch();
}

void Parser::setWindow(QByteArrayView bytes, qint64 base, bool final)
{
    m_streaming = true;
    m_data = reinterpret_cast<const uchar *>(bytes.data());
    m_size = bytes.size();
    m_pos = 0;
    m_base = base;
    m_final = final;
    m_progress.pos = 0;
}

// The same checks as run(), item by item: the packet head, each field list whole, each row.
// What a step reads counts only once it is complete, so a step cut off by the end of the
// bytes is read again from its start.
qsizetype Parser::advance()
{
    for (;;) {
        Progress next = m_progress;
        m_pos = next.pos;
        const qsizetype fieldCount = m_out.fields.size();
        try {
            if (!step(next))
                return m_progress.pos;
        } catch (const NeedMore &) {
            m_out.fields.resize(fieldCount);
            m_out.rowCount = m_progress.rowCount;
            return m_progress.pos;
        }
        next.pos = m_pos;
        next.rowCount = m_out.rowCount;
        m_progress = next;
    }
}

// One step; false at the end of the packet.
bool Parser::step(Progress &p)
{
    switch (p.stage) {
    case Progress::Top:
        p.top = item();
        if (p.top.major != Map)
            fail(p.top.at, u"数据包是%1，不是映射"_s.arg(typeName(p.top)));
        enter(p.top);
        p.topLeft = p.top.arg;
        p.stage = Progress::Entries;
        return true;
    case Progress::Entries: {
        if (!hasNext(p.top, p.topLeft)) {
            p.stage = Progress::Done;
            return true;
        }
        const auto [key, value] = entry();
        if (key == "fields") {
            once(p.haveFields, value, "fields");
            parseFields(value);
        } else if (key == "rows") {
            once(p.haveRows, value, "rows");
            // Checking rows takes their fields; held back, they would cost what streaming saves.
            if (!p.haveFields)
                fail(value.at, u"记录表在字段表之前"_s);
            enterRows(value);
            p.rows = value;
            p.rowsLeft = value.arg;
            p.stage = Progress::Rows;
        } else {
            unknownKey(key, value);
        }
        return true;
    }
    case Progress::Rows:
        if (hasNext(p.rows, p.rowsLeft))
            parseRow();
        else
            p.stage = Progress::Entries;
        return true;
    case Progress::Done:
        if (m_pos != m_size)
            fail(m_pos, u"数据包结束后还有多余的数据"_s);
        return false;
    }
    return false;
}

ParsedPacket Parser::finish()
{
    if (m_progress.stage != Progress::Done)
        fail(m_size, u"数据提前结束"_s);
    if (!m_progress.haveFields)
        fail(m_pos, u"数据包缺少字段表"_s);
    if (!m_progress.haveRows)
        fail(m_pos, u"数据包缺少记录表"_s);
    return std::move(m_out);
}

} // namespace

struct PacketChecker::Impl {
    Impl(const QString &context, qint64 base) : parser({}, KeepRows::No, context, base), context(context), base(base) {}
    Parser parser;
    QString context;
    qint64 base;
    qint64 taken = 0;  // bytes of the packet checked and let go
    QByteArray rest;   // bytes the last piece ended inside of
};

PacketChecker::PacketChecker(const QString &context, qint64 offsetBase)
    : d(std::make_unique<Impl>(context, offsetBase))
{
}

PacketChecker::~PacketChecker() = default;

void PacketChecker::add(QByteArrayView piece)
{
    // A piece is read where it lies; only what an item left unfinished is copied.
    const bool held = !d->rest.isEmpty();
    if (held)
        d->rest.append(piece);
    const QByteArrayView window = held ? QByteArrayView(d->rest) : piece;
    d->parser.setWindow(window, d->base + d->taken, false);
    const qsizetype used = d->parser.advance();
    d->taken += used;
    if (held)
        d->rest.remove(0, used);
    else
        d->rest = piece.sliced(used).toByteArray();
    // One row or field list is all a checker holds; a hostile one may not make that the packet.
    if (quint64(d->rest.size()) > Cbor::MaxPiece)
        throw EFileError(u"%1：一项数据超过%2字节（第%3字节）"_s.arg(d->context)
                             .arg(Cbor::MaxPiece)
                             .arg(d->base + d->taken));
}

ParsedPacket PacketChecker::finish()
{
    if (d->taken == 0 && d->rest.isEmpty())
        throw EFileError(u"%1：数据包为空（第%2字节）"_s.arg(d->context).arg(d->base));
    d->parser.setWindow(d->rest, d->base + d->taken, true);
    d->parser.advance();
    return d->parser.finish();
}

ParsedPacket parsePacket(QByteArrayView packet, KeepRows keep, const QString &context,
                         qint64 offsetBase)
{
    return Parser(packet, keep, context, offsetBase).run();
}
