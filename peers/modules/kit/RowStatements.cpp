/*
 * Turns pending row changes into SQL text, one statement per change and in the order given.
 * Literal picks the text form of a value by its type and leaves the quoting to the server link,
 * while table and field names go in as they stand.
 */
#include "peers/modules/kit/RowStatements.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace {

QString Literal(const QVariant &value, const IWmsServerLink &link)
{
    if (value.isNull())
        return u"null"_s;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return link.QuotedStr(value.toBool() ? u"1"_s : u"0"_s);
    case QMetaType::QDateTime:
        // Times go out in UTC to the second: 08:30 in a UTC+8 zone is written as 00:30:00.
        return link.QuotedStr(value.toDateTime().toUTC().toString(u"yyyy-MM-dd HH:mm:ss"_s));
    default:
        return link.QuotedStr(value.toString());
    }
}

QString KeyCondition(const QString &keyField, const QVariant &key, const IWmsServerLink &link)
{
    // In SQL a comparison with null is not true, so a row whose key is null is matched by "is
    // null".
    return key.isNull() ? u"%1 is null"_s.arg(keyField)
                        : u"%1 = %2"_s.arg(keyField, Literal(key, link));
}

} // namespace

QStringList RowStatements(const QString &table, const QString &keyField,
                          const QList<TRowChange> &changes, const IWmsServerLink &link)
{
    QStringList statements;
    for (const TRowChange &change : changes) {
        QStringList names;
        QStringList values;
        for (const auto &[field, value] : change.values) {
            names.append(field);
            values.append(Literal(value, link));
        }
        switch (change.kind) {
        case TRowChange::Delete:
            statements.append(
                u"delete from %1 where %2"_s.arg(table, KeyCondition(keyField, change.key, link)));
            break;
        case TRowChange::Insert:
            // The multi-argument arg() fills its places in one pass, so a "%1" inside a value is
            // left alone.
            statements.append(u"insert into %1 (%2) values (%3)"_s.arg(table, names.join(u", "_s),
                                                                       values.join(u", "_s)));
            break;
        case TRowChange::Update: {
            QStringList assignments;
            for (qsizetype i = 0; i < names.size(); ++i)
                assignments.append(names[i] + u" = "_s + values[i]);
            statements.append(u"update %1 set %2 where %3"_s.arg(
                table, assignments.join(u", "_s), KeyCondition(keyField, change.key, link)));
            break;
        }
        }
    }
    return statements;
}
