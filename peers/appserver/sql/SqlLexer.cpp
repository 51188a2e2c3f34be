/*
 * Cuts SQL text into tokens in one forward pass. A token holds its kind and two offsets, so its
 * text has to be read back through the same string. The length is checked before the scan and the
 * token count before each append, and both limits raise SqlFailure. A quoted run or comment that
 * is never closed simply reaches to the end of the text.
 */
#include "peers/appserver/sql/SqlLexer.h"

#include "peers/appserver/sql/SqlFailure.h"

using namespace Qt::StringLiterals;

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() > 0x7f;
}

// A quoted run escapes its closing quote by doubling it (not so for [...]); an unterminated
// run ends with the text, and the database reports it.
qsizetype skipQuoted(const QString &s, qsizetype i, QChar close)
{
    // On entry i is at the opening quote. For 'a''b' the doubled quote at 2 and 3 is stepped over
    // and the quote at 5 closes the run, so 6 is returned.
    for (++i; i < s.size(); ++i) {
        if (s[i] != close)
            continue;
        if (close != u']' && i + 1 < s.size() && s[i + 1] == close)
            ++i;
        else
            return i + 1;
    }
    return s.size();
}

} // namespace

QString statementTooLong(const QString &sql)
{
    if (sql.size() > MaxStatementChars)
        return u"the statement text is longer than %1 characters"_s.arg(MaxStatementChars);
    return {};
}

QList<SqlToken> lexSql(const QString &s)
{
    using Kind = SqlToken::Kind;
    // Checked first, as this bound also keeps every offset within the qint32 fields of a token.
    if (const QString why = statementTooLong(s); !why.isEmpty())
        throw SqlFailure(why);
    QList<SqlToken> tokens;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        qsizetype end = i + 1;
        if (c.isSpace()) {
            i = end;
            continue;
        }
        if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            end = s.indexOf(u'\n', i);
            i = end < 0 ? n : end;
            continue;
        }
        if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            end = s.indexOf(u"*/"_s, i + 2);
            i = end < 0 ? n : end + 2;
            continue;
        }
        Kind kind = Kind::Punct;
        if (c == u'\'') {
            kind = Kind::Literal;
            end = skipQuoted(s, i, c);
        } else if (c == u'"' || c == u'`' || c == u'[') {
            kind = Kind::Identifier;
            end = skipQuoted(s, i, c == u'[' ? u']' : c);
        } else if (c.isDigit()) {
            kind = Kind::Number;
            // Letters and dots belong to the number, so 0x1F and 1.5e3 are one token each.
            while (end < n && (s[end].isLetterOrNumber() || s[end] == u'.'))
                ++end;
        } else if (isWordChar(c)) {
            kind = Kind::Word;
            while (end < n && isWordChar(s[end]))
                ++end;
        }
        if (tokens.size() == MaxStatementTokens)
            throw SqlFailure(u"the statement text has more than %1 tokens"_s.arg(MaxStatementTokens));
        tokens.append({kind, qint32(i), qint32(end)});
        i = end;
    }
    return tokens;
}
