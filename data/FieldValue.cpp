/*
 * Converts between the variants callers pass and the forms a packet stores. The reading functions
 * are lenient and give a default for null, whereas coerce guards what is stored: it refuses lossy
 * or unsuitable input first and then calls the same readers. Because its results have one variant
 * type per field type, stored values can be compared directly. Failures all end in cannot, which
 * raises EConvertError.
 */
#include "data/FieldValue.h"

#include "platform/Errors.h"
#include "platform/StringRules.h"

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace FieldValue {

namespace {

// The message uses toText, which itself never calls back here, so any variant can be reported; a
// byte string appears as hex.
[[noreturn]] void cannot(const QVariant &value, const QString &what)
{
    throw EConvertError(u"'%1' is not a valid %2"_s.arg(toText(value), what));
}

bool isIntegral(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isText(int typeId) { return typeId == QMetaType::QString || typeId == QMetaType::QChar; }

QString withoutLeadingBlanks(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).unicode() <= 32)
        ++i;
    return text.mid(i);
}

// StrToInt's rules, widened to 64 bits for decimal text.
bool parseInteger(const QString &text, qint64 &value)
{
    int small = 0;
    if (TryStrToInt(text, small)) {
        value = small;
        return true;
    }
    bool ok = false;
    // Reached for numbers beyond 32 bits, such as "3000000000". The blanks dropped first include
    // control characters, as their codes are also 32 or less.
    value = withoutLeadingBlanks(text).toLongLong(&ok, 10);
    return ok;
}

bool parseFloat(const QString &text, double &value)
{
    bool ok = false;
    value = Trim(text).toDouble(&ok);
    return ok;
}

bool inDateRange(const QDateTime &dt)
{
    const qint64 secs = dt.toSecsSinceEpoch();
    return secs >= minSeconds && secs <= maxSeconds;
}

QDateTime parseDateTime(const QString &text)
{
    // An offset is converted: "2024-03-01T08:00:00+08:00" becomes 00:00 UTC that day. Unreadable
    // text gives an invalid date-time, which the caller must test for.
    QDateTime dt = QDateTime::fromString(Trim(text), Qt::ISODateWithMs);
    // A text without an offset is taken as UTC, as every date-time here is.
    if (dt.isValid() && dt.timeSpec() == Qt::LocalTime)
        dt.setTimeSpec(Qt::UTC);
    return dt.toUTC();
}

qint64 integerOf(const QVariant &value)
{
    const int id = value.typeId();
    if (id == QMetaType::ULongLong || id == QMetaType::ULong) {
        const quint64 u = value.toULongLong();
        // Larger unsigned values would turn negative in a qint64, so they are refused.
        if (u > quint64(std::numeric_limits<qint64>::max()))
            cannot(value, u"64-bit integer value"_s);
        return qint64(u);
    }
    return value.toLongLong();
}

} // namespace

bool isNull(const QVariant &value)
{
    return !value.isValid() || value.typeId() == QMetaType::Nullptr;
}

QString toText(const QVariant &value)
{
    if (isNull(value))
        return {};
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? u"True"_s : u"False"_s;
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 reads as 0.3.
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime().toUTC();
        // Milliseconds appear just when they are not zero, so whole seconds keep the shorter form.
        return dt.toString(dt.time().msec() ? Qt::ISODateWithMs : Qt::ISODate);
    }
    case QMetaType::QByteArray:
        return QString::fromLatin1(value.toByteArray().toHex());
    default:
        return value.toString();
    }
}

qint64 toInteger(const QVariant &value)
{
    if (isNull(value))
        return 0;
    const int id = value.typeId();
    if (isIntegral(id))
        return integerOf(value);
    if (id == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    if (id == QMetaType::Double || id == QMetaType::Float) {
        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
        const double d = std::round(value.toDouble());
        // 2^63 is exactly representable; anything from there on does not fit.
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
            cannot(value, u"integer value"_s);
        return qint64(d);
    }
    qint64 result = 0;
    if (isText(id) && parseInteger(value.toString(), result))
        return result;
    cannot(value, u"integer value"_s);
}

double toFloat(const QVariant &value)
{
    if (isNull(value))
        return 0.0;
    const int id = value.typeId();
    if (id == QMetaType::Double || id == QMetaType::Float)
        return value.toDouble();
    if (isIntegral(id))
        return double(integerOf(value));
    if (id == QMetaType::Bool)
        return value.toBool() ? 1.0 : 0.0;
    double result = 0.0;
    if (isText(id) && parseFloat(value.toString(), result))
        return result;
    cannot(value, u"floating point value"_s);
}

bool toBoolean(const QVariant &value)
{
    if (isNull(value))
        return false;
    const int id = value.typeId();
    if (id == QMetaType::Bool)
        return value.toBool();
    if (isIntegral(id))
        return integerOf(value) != 0;
    if (id == QMetaType::Double || id == QMetaType::Float)
        return value.toDouble() != 0.0;
    if (isText(id)) {
        const QString text = Trim(value.toString());
        // Other text reads as false without an error, "yes" included; coerce is stricter.
        return text.compare(u"True"_s, Qt::CaseInsensitive) == 0 || text == u"1"_s;
    }
    cannot(value, u"boolean value"_s);
}

QDateTime toDateTime(const QVariant &value)
{
    if (isNull(value))
        return {};
    const int id = value.typeId();
    if (id == QMetaType::QDateTime)
        return value.toDateTime().toUTC();
    // A bare date means midnight UTC.
    if (id == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
    if (isText(id)) {
        const QDateTime dt = parseDateTime(value.toString());
        if (dt.isValid())
            return dt;
    }
    cannot(value, u"date and time"_s);
}

// Decides what may enter a row. Null stays null for every field type, and a value the field cannot
// hold raises.
QVariant coerce(const FieldDef &field, const QVariant &value)
{
    if (isNull(value))
        return {};
    const int id = value.typeId();
    switch (field.type) {
    case FieldType::String:
        // toText would turn bytes into hex, so they are stopped before it.
        if (id == QMetaType::QByteArray)
            cannot(value, u"text value"_s);
        return toText(value);
    case FieldType::Integer:
        if (id == QMetaType::Double || id == QMetaType::Float) {
            const double d = value.toDouble();
            // Fractions are refused here, since toInteger would round 2.5 to 3. NaN fails as well,
            // being unequal to itself; infinity passes this test and is caught by the range check
            // in toInteger.
            if (d != std::trunc(d))
                cannot(value, u"integer value"_s);
        } else if (id == QMetaType::QDateTime || id == QMetaType::QByteArray) {
            cannot(value, u"integer value"_s);
        }
        return toInteger(value);
    case FieldType::Float:
        if (id == QMetaType::QDateTime || id == QMetaType::QByteArray)
            cannot(value, u"floating point value"_s);
        return toFloat(value);
    case FieldType::Boolean:
        // Text must be a recognised true or false word or digit, because toBoolean would store
        // "yes" as false.
        if (isText(id)) {
            const QString text = Trim(value.toString());
            if (text.compare(u"True"_s, Qt::CaseInsensitive) == 0 || text == u"1"_s)
                return true;
            if (text.compare(u"False"_s, Qt::CaseInsensitive) == 0 || text == u"0"_s)
                return false;
            cannot(value, u"boolean value"_s);
        }
        return toBoolean(value);
    case FieldType::DateTime: {
        const QDateTime dt = toDateTime(value);
        // A date-time variant can be present yet hold no valid date; it is stored as null.
        if (!dt.isValid())
            return {};
        if (!inDateRange(dt))
            cannot(value, u"date and time (years 1 to 9999)"_s);
        return dt;
    }
    case FieldType::Bytes:
        // Text is not converted to bytes, as no encoding is implied.
        if (id != QMetaType::QByteArray)
            cannot(value, u"byte string"_s);
        return value;
    }
    return {};
}

} // namespace FieldValue
