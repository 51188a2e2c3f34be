/*
 * Trims text, parses 32-bit integers and quotes SQL literals. TryStrToInt does the parsing and
 * reports failure by its return value; StrToInt wraps it and turns failure into an EConvertError.
 */
#include "platform/StringRules.h"

#include "platform/Errors.h"

using namespace Qt::StringLiterals;

// Text made up only of such characters gives an empty result, as begin then meets end.
QString Trim(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

// Writes value only on success, so a caller's preset survives a failure. Trailing blanks are not
// skipped: "12 " is refused.
bool TryStrToInt(const QString &text, int &value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text.at(i) == u' ' || text.at(i) == u'\t'))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && text.at(i) == u'$') {
        base = 16;
        ++i;
    } else if (i < n && (text.at(i) == u'x' || text.at(i) == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text.at(i) == u'0' && (text.at(i + 1) == u'x' || text.at(i + 1) == u'X')) {
        base = 16;
        i += 2;
    }
    // Nothing is left after the blanks, sign and prefix: "", "-" and "0x" all end here.
    if (i == n)
        return false;

    // Hexadecimal covers the full 32-bit pattern ($FFFFFFFF is -1); decimal the signed range.
    const quint64 limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    quint64 magnitude = 0;
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return false;
        magnitude = magnitude * quint64(base) + quint64(digit);
        // Testing after each digit keeps magnitude within 32 bits before the next multiplication,
        // so the 64-bit product cannot overflow however long the text is.
        if (magnitude > limit)
            return false;
    }
    const quint32 bits = quint32(magnitude);
    // Negating as unsigned avoids signed overflow: "-2147483648" has bits 0x80000000, and 0 minus
    // that is the same pattern, the lowest int.
    value = negative ? int(0u - bits) : int(bits);
    return true;
}

int StrToInt(const QString &text)
{
    int value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError(u"'%1' is not a valid integer value"_s.arg(text));
    return value;
}

// Inner quotes are doubled before the outer ones are added, which must stay single: O'Neil becomes
// 'O''Neil'.
QString QuotedStr(const QString &value)
{
    QString quoted = value;
    quoted.replace(u'\'', u"''"_s);
    return u'\'' + quoted + u'\'';
}
