#pragma once

#include "data/FieldDef.h"

#include <QDateTime>
#include <QVariant>

// The values a packet holds, one per field type: qint64, double, bool, QString, QDateTime (UTC)
// and QByteArray; an invalid QVariant is null. Conversions raise EConvertError.
namespace FieldValue {

// Date-times a packet carries: years 1 to 9999, in seconds since the epoch.
constexpr qint64 minSeconds = -62135596800LL; // 0001-01-01T00:00:00Z
constexpr qint64 maxSeconds = 253402300799LL; // 9999-12-31T23:59:59Z

bool isNull(const QVariant &value);

// The value in the form the field's type stores, or null.
QVariant coerce(const FieldDef &field, const QVariant &value);

// Readings of a stored value, as TField offers them.
QString toText(const QVariant &value);
qint64 toInteger(const QVariant &value);
double toFloat(const QVariant &value);
bool toBoolean(const QVariant &value);
QDateTime toDateTime(const QVariant &value);

} // namespace FieldValue
