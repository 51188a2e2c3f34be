#include "peers/appserver/SqlDialect.h"

#include "peers/appserver/SqlLexer.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using Kind = SqlToken::Kind;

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

    QString translated() const
    {
        QList<Edit> edits;
        for (qsizetype i = 0; i + 1 < m_tokens.size(); ++i)
            if (isWord(i, u"isnull") && isPunct(i + 1, u'('))
                edits.append({m_tokens[i].start, m_tokens[i].end, u"ifnull"_s});
        addTopEdits(edits);
        std::sort(edits.begin(), edits.end(),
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
        const QStringView digits = m_tokens[i].text(m_sql);
        return std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); });
    }

    // Only the statement's own leading select: a TOP inside a sub-select is left alone.
    void addTopEdits(QList<Edit> &edits) const
    {
        if (!isWord(0, u"select"))
            return;
        qsizetype top = 1;
        if (isWord(top, u"distinct") || isWord(top, u"all"))
            ++top;
        if (!isWord(top, u"top"))
            return;
        qsizetype count = top + 1;
        qsizetype last = count;
        if (isPunct(count, u'(') && isInteger(count + 1) && isPunct(count + 2, u')')) {
            ++count;
            last = count + 1;
        }
        // TOP n PERCENT and WITH TIES have no LIMIT form: left as they are, they fail.
        if (!isInteger(count) || isWord(last + 1, u"percent") || isWord(last + 1, u"with"))
            return;
        edits.append({m_tokens[top].start, m_tokens[last].end, QString()});
        const qsizetype end = m_tokens.last().end;
        edits.append({end, end, u" limit "_s + m_tokens[count].text(m_sql).toString()});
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
        if (!current.isEmpty())
            statements.append(Statement(sql, std::exchange(current, {})).translated());
    };
    for (const SqlToken &token : lexSql(sql)) {
        if (token.kind == Kind::Punct && sql[token.start] == u';')
            flush();
        else
            current.append(token);
    }
    flush();
    return statements;
}
