/*
 * Writes a header and rows as CSV bytes: each field is guarded and quoted first, then joined into
 * a line.
 */
#include "peers/modules/kit/CsvText.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

QString Field(QString text)
{
    bool number = false;
    QLocale::c().toDouble(text, &number);
    // A number is left alone: -5 stays -5, while -5+A1 becomes '-5+A1. This comes before quoting,
    // so the apostrophe lands inside the quotes.
    if (!number && !text.isEmpty() && u"=+-@\t\r"_s.contains(text.front()))
        text.prepend(u'\'');
    if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n') ||
        text.contains(u'\r') || text != text.trimmed())
        return u'"' + text.replace(u"\""_s, u"\"\""_s) + u'"';
    return text;
}

QByteArray Line(const QStringList &fields)
{
    QStringList out;
    out.reserve(fields.size());
    for (const QString &field : fields)
        out.append(Field(field));
    return out.join(u',').toUtf8() + "\r\n";
}

} // namespace

QByteArray CsvText(const QStringList &header, const QList<QStringList> &rows)
{
    QByteArray csv = "\xEF\xBB\xBF";
    csv += Line(header);
    for (const QStringList &row : rows)
        csv += Line(row);
    return csv;
}
