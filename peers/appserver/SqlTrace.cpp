/*
 * Replaces password values in statement texts, and quoted fragments in error messages, by
 * asterisks. A statement is split into tokens once, and each literal or number is then judged by
 * the tokens around it, since the password column may stand on its left or on its right. An insert
 * lists its columns apart from its values, so there a single password name anywhere hides all the
 * values. Messages are not split into tokens; one pattern covers whatever they quote.
 */
#include "peers/appserver/SqlTrace.h"

#include "peers/appserver/SqlLexer.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

using Kind = SqlToken::Kind;

class Masker final {
public:
    explicit Masker(const QString &sql) : m_sql(sql), m_tokens(lexSql(sql)) {}

    QString result() const
    {
        const bool insert = !m_tokens.isEmpty() && isWord(0, u"insert") && mentionsPassword();
        QString out = m_sql;
        // Right to left, so that earlier positions stay valid.
        for (qsizetype i = m_tokens.size() - 1; i >= 0; --i) {
            const SqlToken &t = m_tokens[i];
            if (!isValue(i))
                continue;
            // An insert assigns by position: every value of it is hidden.
            if (insert || passwordBefore(i) || passwordAfter(i))
                out.replace(t.start, t.end - t.start, u"'***'"_s);
        }
        return out;
    }

private:
    bool isValue(qsizetype i) const
    {
        return m_tokens[i].kind == Kind::Literal || m_tokens[i].kind == Kind::Number;
    }
    bool isWord(qsizetype i, QStringView word) const
    {
        return m_tokens[i].kind == Kind::Word
               && m_tokens[i].text(m_sql).compare(word, Qt::CaseInsensitive) == 0;
    }
    bool isPasswordName(qsizetype i) const
    {
        const Kind kind = m_tokens[i].kind;
        // A part of the name is enough, in any case of letters: Users.PassWd and "old_password"
        // both count.
        return (kind == Kind::Word || kind == Kind::Identifier)
               && m_tokens[i].text(m_sql).contains(u"pass"_s, Qt::CaseInsensitive);
    }
    bool mentionsPassword() const
    {
        for (qsizetype i = 0; i < m_tokens.size(); ++i)
            if (isPasswordName(i))
                return true;
        return false;
    }
    bool isComparison(qsizetype i) const
    {
        if (m_tokens[i].kind != Kind::Punct)
            return false;
        const QChar c = m_sql[m_tokens[i].start];
        return c == u'=' || c == u'<' || c == u'>' || c == u'!';
    }

    // Walks left over what can stand between a column and its value: comparisons, "like",
    // "in (", other values of the same list, function calls around the value, N'' prefixes.
    bool passwordBefore(qsizetype i) const
    {
        // For 'b' in "password in ('a', 'b')" the walk passes the comma, 'a', the bracket and
        // "in", then meets the name. In "password = 'a' and name = 'b'" it stops at "name", so 'b'
        // stays readable.
        for (qsizetype j = i - 1; j >= 0; --j) {
            if (isPasswordName(j))
                return true;
            const SqlToken &t = m_tokens[j];
            const bool functionName = t.kind == Kind::Word && j + 1 < m_tokens.size()
                                      && m_tokens[j + 1].kind == Kind::Punct
                                      && m_sql[m_tokens[j + 1].start] == u'(';
            // The N of N'x' is a one-letter word that ends exactly where the literal starts.
            const bool prefix = t.kind == Kind::Word && t.end == m_tokens[j + 1].start
                                && isValue(j + 1) && t.end - t.start == 1;
            const bool between =
                isComparison(j) || isValue(j) || functionName || prefix || isWord(j, u"like")
                || isWord(j, u"in") || isWord(j, u"not")
                || (t.kind == Kind::Punct && (m_sql[t.start] == u'(' || m_sql[t.start] == u','));
            if (!between)
                return false;
        }
        return false;
    }

    // The value on the left of the comparison: 'x' = PASSWORD.
    bool passwordAfter(qsizetype i) const
    {
        qsizetype j = i + 1;
        while (j < m_tokens.size() && isComparison(j))
            ++j;
        // At least one comparison must have been passed, so a name that directly follows the value
        // does not hide it.
        return j > i + 1 && j < m_tokens.size() && isPasswordName(j);
    }

    // Only a reference: the text must outlive the Masker. Token positions refer to this text, not
    // to the copy being changed.
    const QString &m_sql;
    QList<SqlToken> m_tokens;
};

} // namespace

QString SqlTrace::masked(const QString &sql)
{
    return Masker(sql).result();
}

QString SqlTrace::maskedError(const QString &message)
{
    // The closing quote is optional, so a fragment that was cut off is hidden up to the end of the
    // message.
    static const QRegularExpression quoted(u"'[^']*'?|\"[^\"]*\"?"_s);
    QString out = message;
    return out.replace(quoted, u"\"***\""_s);
}
