#include "peers/appserver/ResultPacket.h"

#include "data/DataPacket.h"
#include "peers/appserver/SqliteDb.h"
#include "platform/Cbor.h"
#include "platform/Errors.h"

#include <QDateTime>
#include <QRegularExpression>

#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Rows held back while an expression column still waits for its first non-null value;
// after that many rows the column is taken as text.
constexpr int lookAheadRows = 256;

struct TypeRule {
    const char *prefix;
    FieldType type;
};
// Checked in order: "bigint" before "bit", "datetime" before "date".
constexpr TypeRule typeRules[] = {
    {"nvarchar", FieldType::String},  {"varchar", FieldType::String},
    {"nchar", FieldType::String},     {"char", FieldType::String},
    {"ntext", FieldType::String},     {"text", FieldType::String},
    {"bigint", FieldType::Integer},   {"smallint", FieldType::Integer},
    {"tinyint", FieldType::Integer},  {"integer", FieldType::Integer},
    {"int", FieldType::Integer},      {"bit", FieldType::Boolean},
    {"boolean", FieldType::Boolean},  {"bool", FieldType::Boolean},
    {"float", FieldType::Float},      {"real", FieldType::Float},
    {"double", FieldType::Float},     {"money", FieldType::Float},
    {"smallmoney", FieldType::Float}, {"decimal", FieldType::Float},
    {"numeric", FieldType::Float},    {"datetime", FieldType::DateTime},
    {"smalldatetime", FieldType::DateTime}, {"date", FieldType::DateTime},
    {"timestamp", FieldType::DateTime}, {"blob", FieldType::Bytes},
    {"varbinary", FieldType::Bytes},  {"binary", FieldType::Bytes},
    {"image", FieldType::Bytes},
};

int declaredSize(const QByteArray &declared)
{
    static const QRegularExpression size(u"^\\s*\\(\\s*(\\d+)"_s);
    const auto match = size.match(QString::fromLatin1(declared));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

[[noreturn]] void misfit(const FieldDef &field)
{
    throw SqlFailure(u"a value of column %1 does not fit its type %2"_s.arg(field.name,
                                                                            fieldTypeName(field.type)));
}

// "yyyy-MM-dd[ HH:mm[:ss[.zzz]]]" as the database keeps it (UTC) is read by hand, straight
// from the bytes: Qt's parser takes a time without offset as local time and asks the time-zone
// database for every value. The milliseconds since the epoch, or nothing.
bool digits(std::string_view text, size_t at, size_t count, int &value)
{
    value = 0;
    if (at + count > text.size())
        return false;
    for (size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

char charAt(std::string_view text, size_t i)
{
    return i < text.size() ? text[i] : '\0';
}

std::string_view trimmed(std::string_view t)
{
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!t.empty() && blank(t.front()))
        t.remove_prefix(1);
    while (!t.empty() && blank(t.back()))
        t.remove_suffix(1);
    return t;
}

std::optional<qint64> plainUtcMsecs(std::string_view t)
{
    t = trimmed(t);
    int y, mo, d, h = 0, mi = 0, sec = 0, ms = 0;
    if (!digits(t, 0, 4, y) || charAt(t, 4) != '-' || !digits(t, 5, 2, mo) || charAt(t, 7) != '-'
        || !digits(t, 8, 2, d))
        return {};
    if (t.size() > 10) {
        if ((t[10] != ' ' && t[10] != 'T') || !digits(t, 11, 2, h) || charAt(t, 13) != ':'
            || !digits(t, 14, 2, mi))
            return {};
        size_t end = 16;
        if (t.size() > end && t[end] == ':') {
            if (!digits(t, 17, 2, sec))
                return {};
            end = 19;
            if (t.size() > end && t[end] == '.') {
                size_t n = 0;
                while (end + 1 + n < t.size() && t[end + 1 + n] >= '0' && t[end + 1 + n] <= '9')
                    ++n;
                int fraction = 0;
                if (n == 0 || !digits(t, end + 1, qMin<size_t>(n, 3), fraction))
                    return {};
                for (size_t i = n; i < 3; ++i)
                    fraction *= 10;
                ms = fraction;
                end += 1 + n;
            }
        }
        if (end != t.size())
            return {};
    }
    const QDate date(y, mo, d);
    const QTime time(h, mi, sec, ms);
    if (!date.isValid() || !time.isValid())
        return {};
    constexpr qint64 epochDay = 2440588; // the Julian day of 1970-01-01
    return (date.toJulianDay() - epochDay) * 86400000 + time.msecsSinceStartOfDay();
}

QDateTime dateTimeFromText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    if (const auto msecs = plainUtcMsecs(std::string_view(utf8.constData(), size_t(utf8.size()))))
        return QDateTime::fromMSecsSinceEpoch(*msecs, Qt::UTC);
    QDateTime value = QDateTime::fromString(text, Qt::ISODateWithMs); // with an offset or "Z"
    if (value.isValid() && value.timeSpec() == Qt::LocalTime)
        value.setTimeSpec(Qt::UTC); // the database keeps UTC
    return value.toUTC();
}

// A value in its own storage class, for rows held back and for the value-to-field rules.
QVariant natural(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                                 sqlite3_column_bytes(stmt, column));
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt, column));
        return QByteArray(data, sqlite3_column_bytes(stmt, column));
    }
    default:
        return QVariant();
    }
}

// SQLite keeps any value in any column; a value reaches the packet in its field's type
// or the statement fails.
QVariant toField(const QVariant &value, const FieldDef &field)
{
    if (!value.isValid())
        return value;
    const int storage = value.typeId();
    switch (field.type) {
    case FieldType::String:
        return storage == QMetaType::QByteArray ? QString::fromUtf8(value.toByteArray())
                                                : value.toString();
    case FieldType::Integer: {
        if (storage == QMetaType::LongLong)
            return value;
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (storage == QMetaType::QString) {
            const qint64 n = value.toString().trimmed().toLongLong(&ok);
            if (ok)
                return n;
        } else if (ok && std::trunc(d) == d && std::abs(d) < 9.2e18) {
            return qint64(d);
        }
        misfit(field);
    }
    case FieldType::Float: {
        bool ok = storage != QMetaType::QByteArray;
        const double d = ok ? value.toDouble(&ok) : 0.0;
        if (!ok)
            misfit(field);
        return d;
    }
    case FieldType::Boolean:
        if (storage == QMetaType::LongLong || storage == QMetaType::Double)
            return value.toDouble() != 0.0;
        if (storage == QMetaType::QString) {
            const QString text = value.toString().trimmed();
            if (text == u"1"_s || text.compare(u"true"_s, Qt::CaseInsensitive) == 0)
                return true;
            if (text == u"0"_s || text.compare(u"false"_s, Qt::CaseInsensitive) == 0)
                return false;
        }
        misfit(field);
    case FieldType::DateTime: {
        if (storage == QMetaType::LongLong || storage == QMetaType::Double)
            return QDateTime::fromSecsSinceEpoch(value.toLongLong(), Qt::UTC);
        const QDateTime moment = storage == QMetaType::QString ? dateTimeFromText(value.toString())
                                                               : QDateTime();
        if (!moment.isValid())
            misfit(field);
        return moment;
    }
    case FieldType::Bytes:
        return storage == QMetaType::QByteArray ? value : QVariant(value.toString().toUtf8());
    }
    misfit(field);
}

FieldType typeOfValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return FieldType::Integer;
    case QMetaType::Double:
        return FieldType::Float;
    case QMetaType::QByteArray:
        return FieldType::Bytes;
    default:
        return FieldType::String;
    }
}

} // namespace

bool ResultPacket::typeFromDeclared(const char *declared, FieldDef &field)
{
    if (!declared || !*declared)
        return false;
    const QByteArray type = QByteArray(declared).trimmed().toLower();
    for (const TypeRule &rule : typeRules) {
        if (type.startsWith(rule.prefix)) {
            field.type = rule.type;
            field.size = rule.type == FieldType::String
                             ? declaredSize(type.mid(qsizetype(qstrlen(rule.prefix))))
                             : 0;
            return true;
        }
    }
    field.type = FieldType::String; // an unknown declared type: text, as SQLite would compare it
    field.size = 0;
    return true;
}

namespace {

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
            m_out.resize(std::max({m_out.size() * 2, m_len + n + 4096, m_next}));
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
    qsizetype m_next = 16 * 1024; // the size a new piece starts at
};

// Writes one column's values straight from SQLite: text as its UTF-8 after one check,
// numbers directly, dates read from their text; what needs a conversion goes through toField.
class ColumnWriter final {
public:
    ColumnWriter(sqlite3_stmt *stmt, int column, const FieldDef &field) : m_stmt(stmt), m_column(column), m_field(field) {}

    void write(PieceWriter &out)
    {
        // One call into the statement; the value accessors below take no lock.
        sqlite3_value *value = sqlite3_column_value(m_stmt, m_column);
        switch (sqlite3_value_type(value)) {
        case SQLITE_NULL:
            return out.put(Cbor::nullByte);
        case SQLITE_INTEGER:
            if (m_field.type == FieldType::Integer)
                return out.integer(sqlite3_value_int64(value));
            if (m_field.type == FieldType::Boolean)
                return out.put(sqlite3_value_int64(value) != 0 ? Cbor::trueByte : Cbor::falseByte);
            if (m_field.type == FieldType::Float)
                return out.real(sqlite3_value_double(value));
            break;
        case SQLITE_FLOAT:
            if (m_field.type == FieldType::Float)
                return out.real(sqlite3_value_double(value));
            break;
        case SQLITE_TEXT: {
            const auto *text = sqlite3_value_text(value);
            const int size = sqlite3_value_bytes(value);
            if (m_field.type == FieldType::String && isValidUtf8(text, size))
                return out.string(Cbor::Text, text, size);
            if (m_field.type == FieldType::DateTime && dateFromText(out, text, size))
                return;
            break;
        }
        case SQLITE_BLOB:
            if (m_field.type == FieldType::Bytes)
                return out.string(Cbor::Bytes, sqlite3_value_blob(value), sqlite3_value_bytes(value));
            break;
        default:
            break;
        }
        out.value(m_field, toField(natural(m_stmt, m_column), m_field));
    }

private:
    // Goods listed by colour and size repeat their dates: a text seen last time is not read again.
    bool dateFromText(PieceWriter &out, const uchar *text, int size)
    {
        const std::string_view now(reinterpret_cast<const char *>(text), size_t(size));
        if (!m_haveLast || now != m_lastText) {
            const std::optional<qint64> msecs = plainUtcMsecs(now);
            if (!msecs)
                return false;
            m_lastText.assign(now);
            m_lastMsecs = *msecs;
            m_haveLast = true;
        }
        out.dateTime(m_lastMsecs);
        return true;
    }

    sqlite3_stmt *m_stmt;
    int m_column;
    const FieldDef &m_field;
    std::string m_lastText;
    qint64 m_lastMsecs = 0;
    bool m_haveLast = false;
};

} // namespace

struct ResultPacket::Stream::Impl {
    sqlite3_stmt *stmt;
    std::function<void()> onEnd;
    FieldDefs fields;
    PieceWriter out;
    QList<Row> heldBack;
    std::vector<ColumnWriter> columns;
    bool stepped = false; // heldBack ends where the statement is
    bool more = true;     // the statement has rows left
    bool ended = false;
    std::optional<QString> failure;
    std::optional<QByteArray> pushedBack;

    bool step()
    {
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw SqlFailure(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt))));
        return rc == SQLITE_ROW;
    }

    void begin();
    void fill();
};

void ResultPacket::Stream::Impl::begin()
{
    const int count = sqlite3_column_count(stmt);
    fields.resize(count);
    QList<int> open; // expression columns whose type is not known yet
    for (int c = 0; c < count; ++c) {
        fields[c].name = QString::fromUtf8(sqlite3_column_name(stmt, c));
        if (!typeFromDeclared(sqlite3_column_decltype(stmt, c), fields[c]))
            open.append(c);
    }
    // Hold back the first rows only while an expression column has shown nothing but nulls.
    while (!open.isEmpty() && (more = step())) {
        Row row(count);
        for (int c = 0; c < count; ++c)
            row[c] = natural(stmt, c);
        for (qsizetype i = open.size() - 1; i >= 0; --i) {
            if (row[open[i]].isValid()) {
                fields[open[i]].type = typeOfValue(row[open[i]]);
                open.removeAt(i);
            }
        }
        heldBack.append(std::move(row));
        if (heldBack.size() >= lookAheadRows)
            open.clear(); // the rest stays text
    }

    const QByteArray head = DataPacket::packetHead(fields);
    out.raw(head.constData(), head.size());
    for (const Row &row : std::as_const(heldBack)) {
        out.head(Cbor::Array, quint64(count));
        for (int c = 0; c < count; ++c)
            out.value(fields[c], toField(row[c], fields[c]));
    }
    heldBack.clear();
    columns.reserve(size_t(count));
    for (int c = 0; c < count; ++c)
        columns.emplace_back(stmt, c, fields[c]);
}

void ResultPacket::Stream::Impl::fill()
{
    const quint64 width = quint64(columns.size());
    while (out.size() < PieceSize) {
        if (!more || !step()) {
            out.put(Cbor::breakByte);
            ended = true;
            return;
        }
        out.head(Cbor::Array, width);
        for (ColumnWriter &column : columns)
            column.write(out);
    }
}

ResultPacket::Stream::Stream(sqlite3_stmt *stmt, std::function<void()> onEnd) : d(std::make_unique<Impl>())
{
    d->stmt = stmt;
    d->onEnd = std::move(onEnd);
    try {
        d->begin();
    } catch (const SqlFailure &failure) {
        d->failure = failure.message();
    } catch (const Exception &e) {
        d->failure = e.message();
    }
}

ResultPacket::Stream::~Stream()
{
    if (d->onEnd)
        d->onEnd();
}

bool ResultPacket::Stream::next(QByteArray &piece)
{
    if (d->pushedBack) {
        piece = std::move(*d->pushedBack);
        d->pushedBack.reset();
        return true;
    }
    if (d->ended || d->failure)
        return false;
    try {
        d->fill();
    } catch (const SqlFailure &failure) {
        d->failure = failure.message();
    } catch (const Exception &e) {
        d->failure = e.message();
    }
    if (d->failure) {
        d->out.drop(); // the rows so far are thrown away with the failure code
        return false;
    }
    piece = d->out.take();
    return true;
}

void ResultPacket::Stream::pushBack(QByteArray piece)
{
    d->pushedBack = std::move(piece);
}

bool ResultPacket::Stream::ended() const
{
    return d->ended;
}

const std::optional<QString> &ResultPacket::Stream::failure() const
{
    return d->failure;
}

QByteArray ResultPacket::fromStatement(sqlite3_stmt *stmt)
{
    Stream stream(stmt);
    QByteArray packet;
    QByteArray piece;
    while (stream.next(piece))
        packet += piece;
    if (stream.failure())
        throw SqlFailure(*stream.failure());
    return packet;
}
