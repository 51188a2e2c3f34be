/*
 * Goes through the tokens once, copying the text between parameters unchanged and putting a
 * numbered placeholder for each :name it accepts. With marker ? and no values yet, "x = :a or y =
 * :B or z = :A" becomes "x = ?1 or y = ?2 or z = ?1", with two values.
 */
#include "peers/appserver/sql/BoundParams.h"

#include "peers/appserver/sql/SqlFailure.h"
#include "peers/appserver/sql/SqlLexer.h"

using namespace Qt::StringLiterals;

QString PositionalParams(const QString &sql, const QHash<QString, QVariant> &named, QChar marker,
                         QVariantList *values)
{
    const QList<SqlToken> tokens = lexSql(sql);
    QHash<QString, int> numbers; // a name used twice binds one value
    QString out;
    qsizetype copied = 0;
    for (qsizetype i = 0; i + 1 < tokens.size(); ++i) {
        const SqlToken &colon = tokens[i];
        const SqlToken &word = tokens[i + 1];
        const bool cast = i > 0 && tokens[i - 1].end == colon.start &&
                          tokens[i - 1].text(sql) == u":"_s;
        if (colon.kind != SqlToken::Kind::Punct || colon.text(sql) != u":"_s || cast ||
            word.kind != SqlToken::Kind::Word || word.start != colon.end ||
            (i + 2 < tokens.size() && tokens[i + 2].start == word.end &&
             tokens[i + 2].text(sql) == u":"_s))
            continue;
        const QString name = word.text(sql).toString().toLower();
        // The name is in lower case by now, so the keys of named must be too.
        if (!named.contains(name))
            throw SqlFailure(u"no value for the parameter :%1"_s.arg(name));
        int number = numbers.value(name);
        // Zero means a name not met yet, as numbers start at 1.
        if (number == 0) {
            values->append(named.value(name));
            number = int(values->size());
            numbers.insert(name, number);
        }
        out += QStringView(sql).sliced(copied, colon.start - copied);
        out += marker + QString::number(number);
        copied = word.end;
        ++i;
    }
    out += QStringView(sql).sliced(copied);
    return out;
}
