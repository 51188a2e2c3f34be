#pragma once

#include <QString>

// Removes leading and trailing characters whose code is 32 or less (not QString::trimmed()).
QString Trim(const QString &text);

// Leading blanks, optional sign, decimal digits or a $, x, X, 0x hexadecimal prefix,
// 32-bit signed range. Anything else raises EConvertError
// "'<text>' is not a valid integer value".
int StrToInt(const QString &text);
// The same rules; returns false instead of raising.
bool TryStrToInt(const QString &text, int &value);

// A value as an SQL string literal: in single quotes, every single quote doubled.
QString QuotedStr(const QString &value);
