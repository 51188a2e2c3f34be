/*
 * Hides values in statement texts and in database messages before they are logged. A statement is
 * lexed and judged as a whole: if any token suggests a password column, the text is rebuilt from
 * its tokens with every value replaced, otherwise it is returned unchanged. Messages are not lexed
 * but masked by patterns.
 */
#include "peers/appserver/sql/SqlTrace.h"

#include "peers/appserver/sql/SqlFailure.h"
#include "peers/appserver/sql/SqlLexer.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

using Kind = SqlToken::Kind;

// Keeps a reference to the text, which must outlive the object, since the tokens are only offsets
// into it. The constructor lexes and so can raise SqlFailure.
class Masker final {
public:
    explicit Masker(const QString &sql)
        : m_sql(sql)
        , m_tokens(lexSql(sql))
    {
    }

    QString result() const
    {
        // An untouched text keeps its comments, as the lexer drops them and they are never
        // examined.
        if (!touchesPassword())
            return m_sql;
        // Rebuilt from the tokens: comments go, every value becomes '***'.
        QString out;
        out.reserve(m_sql.size());
        qsizetype last = 0;
        for (qsizetype i = 0; i < m_tokens.size(); ++i) {
            const SqlToken &t = m_tokens[i];
            // What lies between two tokens is blanks or comments. Blanks are copied as they are,
            // while a gap with a comment shrinks to one space, which still keeps the neighbouring
            // words apart. Text after the last token is not copied.
            const QStringView gap = QStringView(m_sql).sliced(last, t.start - last);
            if (!gap.isEmpty())
                out += gap.trimmed().isEmpty() ? gap : u" "_s;
            // A hidden double-quoted token stays double-quoted and other values, numbers included,
            // become a single-quoted mask, so "where id = 7" reads "where id = '***'".
            out += hidden(t) ? (isDoubleQuoted(t) ? u"\"***\""_s : u"'***'"_s)
                             : t.text(m_sql).toString();
            last = t.end;
        }
        return out;
    }

private:
    // An index outside the list gives false, here and in the next two helpers, so callers may look
    // at i - 1 or i + 1 without a check of their own.
    bool isWord(qsizetype i, QStringView word) const
    {
        return i >= 0 && i < m_tokens.size() && m_tokens[i].kind == Kind::Word &&
               m_tokens[i].text(m_sql).compare(word, Qt::CaseInsensitive) == 0;
    }
    bool isPunct(qsizetype i, QChar c) const
    {
        return i >= 0 && i < m_tokens.size() && m_tokens[i].kind == Kind::Punct &&
               m_sql[m_tokens[i].start] == c;
    }
    bool isName(qsizetype i) const
    {
        return i >= 0 && i < m_tokens.size() &&
               (m_tokens[i].kind == Kind::Word || m_tokens[i].kind == Kind::Identifier);
    }
    bool isDoubleQuoted(const SqlToken &t) const
    {
        return t.kind == Kind::Identifier && m_sql[t.start] == u'"';
    }
    // SQLite reads a double-quoted name that is no column as a string.
    bool hidden(const SqlToken &t) const
    {
        return t.kind == Kind::Literal || t.kind == Kind::Number || isDoubleQuoted(t);
    }

    bool touchesPassword() const
    {
        for (qsizetype i = 0; i < m_tokens.size(); ++i) {
            if (isName(i) && m_tokens[i].text(m_sql).contains(u"pass"_s, Qt::CaseInsensitive))
                return true;
            if (isPunct(i, u'*') && isColumnWildcard(i))
                return true;
            if (isWord(i, u"into") && !hasColumnList(i + 1))
                return true;
        }
        return false;
    }
    // "select *", "a, *", "t.*"; not "count(*)" or "a * b".
    bool isColumnWildcard(qsizetype i) const
    {
        // Decided by the token before the star: in count(*) that is a bracket and in a * b a name,
        // so neither counts.
        return isWord(i - 1, u"select") || isWord(i - 1, u"distinct") || isWord(i - 1, u"all") ||
               isPunct(i - 1, u',') || isPunct(i - 1, u'.');
    }
    // After "into": [schema.]table [as alias] followed by "(".
    bool hasColumnList(qsizetype i) const
    {
        if (!isName(i))
            return false;
        // For "into main.t as x (a)" i moves from main to the dot, then to "as", then to the
        // bracket, which gives true. "into t values (1)" stops at "values" and gives false.
        ++i;
        if (isPunct(i, u'.') && isName(i + 1))
            i += 2;
        if (isWord(i, u"as") && isName(i + 1))
            i += 2;
        return isPunct(i, u'(');
    }

    const QString &m_sql;
    QList<SqlToken> m_tokens;
};

} // namespace

QString SqlTrace::masked(const QString &sql)
{
    try {
        return Masker(sql).result();
    } catch (const SqlFailure &) {
        // Too long to read: nothing of it is shown.
        return u"(a statement text of %1 characters, not shown)"_s.arg(sql.size());
    }
}

QString SqlTrace::maskedError(const QString &message)
{
    // The closing quote is optional, so a fragment cut off in the message is hidden up to its end.
    // In near "'x'" the outer double quote matches first and takes the inner quotes with it.
    static const QRegularExpression quoted(u"'[^']*'?|\"[^\"]*\"?"_s);
    // PostgreSQL's details list a row's or a key's values unquoted: "Failing row contains
    // (...)", "Key (opid)=(...)".
    static const QRegularExpression values(u"(contains |=)\\([^\n]*\\)"_s);
    QString out = message;
    return out.replace(quoted, u"\"***\""_s).replace(values, u"\\1(***)"_s);
}
