/*
 * Splits a batch into statements and rewrites each by planning text edits over its tokens, then
 * copying the source around them. The translate function groups the lexer's tokens at semicolons
 * and hands each group to a Statement. Its edits come from a scan for isnull and N literals, then
 * the TOP step, then the alias step, which starts where the TOP step says the select list begins.
 * Token offsets refer to the whole batch, so that string must outlive the Statement.
 */
#include "peers/appserver/SqlDialect.h"

#include "peers/appserver/SqlLexer.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using Kind = SqlToken::Kind;

// Replaces the source from start up to, but not including, end. Equal offsets insert, and an empty
// text deletes.
struct Edit {
    qsizetype start;
    qsizetype end;
    QString text;
};

class Statement final {
public:
    Statement(const QString &sql, QList<SqlToken> tokens) : m_sql(sql), m_tokens(std::move(tokens))
    {
    }

    // Needs at least one token. "select top 5 a from t" loses "top 5", gains " as a" after the
    // column and " limit 5" at its end.
    QString translated() const
    {
        QList<Edit> edits;
        for (qsizetype i = 0; i + 1 < m_tokens.size(); ++i) {
            // The parenthesis tells the function call from the postfix operator, which stays as
            // written.
            if (isWord(i, u"isnull") && isPunct(i + 1, u'('))
                edits.append({m_tokens[i].start, m_tokens[i].end, u"ifnull"_s});
            // N'text' is a Unicode literal there; every SQLite literal is one.
            if (isWord(i, u"N") && m_tokens[i + 1].kind == Kind::Literal
                && m_tokens[i].end == m_tokens[i + 1].start)
                edits.append({m_tokens[i].start, m_tokens[i].end, QString()});
        }
        Edit limit{-1, -1, {}};
        const qsizetype listStart = addTopEdits(edits, limit);
        if (listStart > 0)
            addColumnAliases(listStart, edits);
        if (limit.start >= 0)
            edits.append(limit); // after an alias that ends at the same place
        // The copy below only moves forward, so edits must be in source order. A stable sort keeps
        // the alias ahead of the limit when both insert at one offset, as in "select top 5 a".
        std::stable_sort(edits.begin(), edits.end(),
                  [](const Edit &a, const Edit &b) { return a.start < b.start; });

        QString out;
        qsizetype at = m_tokens.first().start;
        for (const Edit &edit : std::as_const(edits)) {
            out += QStringView(m_sql).sliced(at, edit.start - at);
            out += edit.text;
            at = edit.end;
        }
        out += QStringView(m_sql).sliced(at, m_tokens.last().end - at);
        return out;
    }

private:
    bool isWord(qsizetype i, QStringView word) const
    {
        return i < m_tokens.size() && m_tokens[i].kind == Kind::Word
               && m_tokens[i].text(m_sql).compare(word, Qt::CaseInsensitive) == 0;
    }
    bool isPunct(qsizetype i, QChar c) const
    {
        return i < m_tokens.size() && m_tokens[i].kind == Kind::Punct
               && m_sql[m_tokens[i].start] == c;
    }
    bool isInteger(qsizetype i) const
    {
        if (i >= m_tokens.size() || m_tokens[i].kind != Kind::Number)
            return false;
        // Digits only, so a count such as 1.5 leaves the TOP clause in place.
        const QStringView digits = m_tokens[i].text(m_sql);
        return std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); });
    }

    // Only the statement's own leading select: a TOP inside a sub-select is left alone.
    // Returns where the select list begins, 0 when the statement is no select.
    qsizetype addTopEdits(QList<Edit> &edits, Edit &limit) const
    {
        if (!isWord(0, u"select"))
            return 0;
        qsizetype top = 1;
        if (isWord(top, u"distinct") || isWord(top, u"all"))
            ++top;
        if (!isWord(top, u"top"))
            return top;
        qsizetype count = top + 1;
        qsizetype last = count;
        // For "top (10)" count moves on to the number and last to the closing parenthesis, so the
        // whole group is removed.
        if (isPunct(count, u'(') && isInteger(count + 1) && isPunct(count + 2, u')')) {
            ++count;
            last = count + 1;
        }
        // TOP n PERCENT and WITH TIES have no LIMIT form: left as they are, they fail.
        if (!isInteger(count) || isWord(last + 1, u"percent") || isWord(last + 1, u"with"))
            return top;
        edits.append({m_tokens[top].start, m_tokens[last].end, QString()});
        // LIMIT has to follow any where or order by, so it goes after the last token.
        const qsizetype end = m_tokens.last().end;
        limit = {end, end, u" limit "_s + m_tokens[count].text(m_sql).toString()};
        return last + 1;
    }

    bool isName(qsizetype i) const
    {
        // These words are values, not columns, so a bare null gets no alias.
        static const QStringView values[] = {u"null", u"true", u"false", u"current_date",
                                             u"current_time", u"current_timestamp"};
        if (m_tokens[i].kind == Kind::Identifier)
            return true;
        return m_tokens[i].kind == Kind::Word
               && std::none_of(std::begin(values), std::end(values),
                               [&](QStringView v) { return isWord(i, v); });
    }

    // The server names a result column as the select list spells it ("ckdm"), SQLite as the
    // table declares it ("CKDM"): a bare column of the leading select gets its own spelling
    // as alias.
    void addColumnAliases(qsizetype from, QList<Edit> &edits) const
    {
        int depth = 0;
        qsizetype itemStart = from;
        // Runs one step past the last token, so that a list with no clause after it still closes
        // its last item.
        for (qsizetype i = from; i <= m_tokens.size(); ++i) {
            const bool end = i == m_tokens.size()
                             || (depth == 0 && (isWord(i, u"from") || isWord(i, u"where")
                                                || isWord(i, u"union") || isWord(i, u"order")
                                                || isWord(i, u"group") || isWord(i, u"into")));
            if (end || (depth == 0 && isPunct(i, u','))) {
                const qsizetype n = i - itemStart;
                const qsizetype name = itemStart + n - 1;
                // Both "a" and "t.a" gain " as a", while "a b", "a as b" and "t.*" stay as they
                // are.
                const bool bare = (n == 1 && isName(itemStart))
                                  || (n == 3 && isName(itemStart) && isPunct(itemStart + 1, u'.')
                                      && isName(name));
                if (bare)
                    edits.append({m_tokens[name].end, m_tokens[name].end,
                                  u" as "_s + m_tokens[name].text(m_sql).toString()});
                if (end)
                    return;
                itemStart = i + 1;
            } else if (isPunct(i, u'(')) {
                // Commas and clause words inside parentheses do not end an item, so a call or
                // sub-select counts as part of one.
                ++depth;
            } else if (isPunct(i, u')')) {
                --depth;
            }
        }
    }

    const QString &m_sql;
    QList<SqlToken> m_tokens;
};

} // namespace

QStringList SqlDialect::translate(const QString &sql)
{
    QStringList statements;
    QList<SqlToken> current;
    const auto flush = [&] {
        // The exchange leaves current empty for the next statement, and the check skips the gap
        // between two adjacent semicolons.
        if (!current.isEmpty())
            statements.append(Statement(sql, std::exchange(current, {})).translated());
    };
    for (const SqlToken &token : lexSql(sql)) {
        if (token.kind == Kind::Punct && sql[token.start] == u';')
            flush();
        else
            current.append(token);
    }
    // The last statement may have no semicolon after it.
    flush();
    return statements;
}
