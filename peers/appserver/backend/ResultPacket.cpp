/*
 * Turns database values into typed packet fields and cuts the encoded packet into pieces. A
 * declared column type chooses the field type, and toField() converts a value to it or raises
 * SqlFailure. A stream is started once, which writes the head, and next() then adds rows until a
 * piece is full or the rows end. Failures while streaming are kept in the stream instead of being
 * raised, so whoever reads it must look at failure() once next() returns false; collect() does
 * this and raises again.
 */
#include "peers/appserver/backend/ResultPacket.h"

#include "data/DataPacket.h"
#include "peers/appserver/sql/SqlFailure.h"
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

struct TypeRule {
    const char *prefix;
    FieldType type;
};
// Checked in order: "bigint" before "bit", "datetime" before "date".
constexpr TypeRule typeRules[] = {
    {"nvarchar", FieldType::String},
    {"varchar", FieldType::String},
    {"nchar", FieldType::String},
    {"char", FieldType::String},
    {"ntext", FieldType::String},
    {"text", FieldType::String},
    {"bigint", FieldType::Integer},
    {"smallint", FieldType::Integer},
    {"tinyint", FieldType::Integer},
    {"integer", FieldType::Integer},
    {"int", FieldType::Integer},
    {"bit", FieldType::Boolean},
    {"boolean", FieldType::Boolean},
    {"bool", FieldType::Boolean},
    {"float", FieldType::Float},
    {"real", FieldType::Float},
    {"double", FieldType::Float},
    {"money", FieldType::Float},
    {"smallmoney", FieldType::Float},
    {"decimal", FieldType::Float},
    {"numeric", FieldType::Float},
    {"datetime", FieldType::DateTime},
    {"smalldatetime", FieldType::DateTime},
    {"date", FieldType::DateTime},
    {"timestamp", FieldType::DateTime},
    {"blob", FieldType::Bytes},
    {"varbinary", FieldType::Bytes},
    {"binary", FieldType::Bytes},
    {"image", FieldType::Bytes},
};

// Takes the text after the type's name: "(50)" gives 50, while "(max)" or no bracket gives 0, as
// does a number too large for an int.
int declaredSize(const QByteArray &declared)
{
    static const QRegularExpression size(u"^\\s*\\(\\s*(\\d+)"_s);
    const auto match = size.match(QString::fromLatin1(declared));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// Never returns, which is why the cases in toField() can end with this call without falling into
// the next one.
[[noreturn]] void misfit(const FieldDef &field)
{
    throw SqlFailure(u"a value of column %1 does not fit its type %2"_s.arg(
        field.name, fieldTypeName(field.type)));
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

// Past the end it gives a zero character, which matches no separator, so callers need no length
// check.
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

} // namespace

std::optional<qint64> ResultPacket::plainUtcMsecs(std::string_view t)
{
    t = trimmed(t);
    int y, mo, d, h = 0, mi = 0, sec = 0, ms = 0;
    if (!digits(t, 0, 4, y) || charAt(t, 4) != '-' || !digits(t, 5, 2, mo) || charAt(t, 7) != '-' ||
        !digits(t, 8, 2, d))
        return {};
    if (t.size() > 10) {
        if ((t[10] != ' ' && t[10] != 'T') || !digits(t, 11, 2, h) || charAt(t, 13) != ':' ||
            !digits(t, 14, 2, mi))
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
                // Only the first three digits count, but all are skipped: ".1234567" gives 123 ms.
                if (n == 0 || !digits(t, end + 1, qMin<size_t>(n, 3), fraction))
                    return {};
                // Short fractions are scaled up to milliseconds: ".5" is read as 5 and becomes
                // 500.
                for (size_t i = n; i < 3; ++i)
                    fraction *= 10;
                ms = fraction;
                end += 1 + n;
            }
        }
        // Anything left over, such as "Z" or "+03:00", means the text is not in the plain form;
        // dateTimeFromText() then gives it to Qt's parser.
        if (end != t.size())
            return {};
    }
    const QDate date(y, mo, d);
    const QTime time(h, mi, sec, ms);
    if (!date.isValid() || !time.isValid())
        return {};
    constexpr qint64 epochDay = 2440588; // the Julian day of 1970-01-01
    // For "1970-01-02 00:00:01.5" the day difference is 1, so the result is 86400000 + 1500 =
    // 86401500.
    return (date.toJulianDay() - epochDay) * 86400000 + time.msecsSinceStartOfDay();
}

namespace {

QDateTime dateTimeFromText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    if (const auto msecs =
            ResultPacket::plainUtcMsecs(std::string_view(utf8.constData(), size_t(utf8.size()))))
        return QDateTime::fromMSecsSinceEpoch(*msecs, Qt::UTC);
    QDateTime value = QDateTime::fromString(text, Qt::ISODateWithMs); // with an offset or "Z"
    // This keeps the clock reading and changes only its zone, so it must come before toUTC(),
    // which would shift a local time by the machine's offset.
    if (value.isValid() && value.timeSpec() == Qt::LocalTime)
        value.setTimeSpec(Qt::UTC); // the database keeps UTC
    return value.toUTC();
}

} // namespace

QVariant ResultPacket::toField(const QVariant &value, const FieldDef &field)
{
    // A null stays null whatever the field's type.
    if (!value.isValid())
        return value;
    const int storage = value.typeId();
    switch (field.type) {
    case FieldType::String:
        return storage == QMetaType::QByteArray ? QString::fromUtf8(value.toByteArray())
                                                : value.toString();
    case FieldType::Integer: {
        // Returned untouched, since a double cannot hold every integer above 2^53.
        if (storage == QMetaType::LongLong)
            return value;
        bool ok = false;
        // A double must be whole and below 9.2e18, just under the qint64 limit, so the cast cannot
        // overflow: 3.0 becomes 3, and 3.5 is a misfit. Text must be an integer by itself, so "12"
        // passes and "12.0" does not.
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
        // Bytes are refused outright, even if they would read as a number.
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
        // A bare number counts as seconds since the epoch, not milliseconds: 86400 is 1970-01-02.
        if (storage == QMetaType::LongLong || storage == QMetaType::Double)
            return QDateTime::fromSecsSinceEpoch(value.toLongLong(), Qt::UTC);
        const QDateTime moment =
            storage == QMetaType::QString ? dateTimeFromText(value.toString()) : QDateTime();
        if (!moment.isValid())
            misfit(field);
        return moment;
    }
    case FieldType::Bytes:
        return storage == QMetaType::QByteArray ? value : QVariant(value.toString().toUtf8());
    }
    misfit(field);
}

bool ResultPacket::typeFromDeclared(const char *declared, FieldDef &field)
{
    if (!declared || !*declared)
        return false;
    const QByteArray type = QByteArray(declared).trimmed().toLower();
    for (const TypeRule &rule : typeRules) {
        // Only the start has to match, so "varchar(20)" finds "varchar" and the rest, "(20)",
        // supplies the size.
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

ResultPacket::Stream::~Stream() = default;

void ResultPacket::Stream::start()
{
    // A failure here does not escape the derived constructor: the stream exists, and its first
    // next() returns false.
    try {
        begin(m_out);
    } catch (const SqlFailure &failure) {
        m_failure = failure.message();
    } catch (const Exception &e) {
        m_failure = e.message();
    }
}

bool ResultPacket::Stream::next(QByteArray &piece)
{
    // Comes before the end check, because the piece pushed back may be the last one, with m_ended
    // already set.
    if (m_pushedBack) {
        piece = std::move(*m_pushedBack);
        // A moved-from optional still holds a value; without the reset the following calls would
        // hand out that leftover too.
        m_pushedBack.reset();
        return true;
    }
    if (m_ended || m_failure)
        return false;
    try {
        // The size is checked between rows, so a piece may exceed PieceSize by up to one row. A
        // result without rows still gives one piece: the head and the break byte that closes the
        // open array.
        while (m_out.size() < PieceSize) {
            if (!writeRow(m_out)) {
                m_out.put(Cbor::breakByte);
                m_ended = true;
                break;
            }
        }
    } catch (const SqlFailure &failure) {
        m_failure = failure.message();
    } catch (const Exception &e) {
        m_failure = e.message();
    }
    // Pieces handed out earlier cannot be called back, so only failure() tells the receiver that
    // they are incomplete.
    if (m_failure) {
        m_out.drop(); // the rows so far are thrown away with the failure code
        return false;
    }
    piece = m_out.take();
    return true;
}

void ResultPacket::Stream::pushBack(QByteArray piece)
{
    // There is one slot: a second push before next() replaces the first.
    m_pushedBack = std::move(piece);
}

QByteArray ResultPacket::collect(Stream &stream)
{
    QByteArray packet;
    QByteArray piece;
    while (stream.next(piece))
        packet += piece;
    // next() returns false both at the end and on failure, so this check keeps a partial packet
    // from being returned.
    if (stream.failure())
        throw SqlFailure(*stream.failure());
    return packet;
}
