#include "peers/appserver/sql/SqlDialect.h"

#include "peers/appserver/sql/SqlLexer.h"

#include "peers/appserver/sql/SqlFailure.h"

#include <QHash>

#include <algorithm>
#include <span>

using namespace Qt::StringLiterals;

namespace {

using Kind = SqlToken::Kind;

// SQLite returns at most 2000 columns, PostgreSQL 1664: a longer select list fails there anyway,
// and is refused before an alias or a name is made for each of its items.
constexpr qsizetype MaxResultColumns = 2000;

struct Edit {
    qsizetype start;
    qsizetype end;
    QString text;
};

// PostgreSQL's names of the server database's types, in the tables the client creates.
struct TypeName {
    QStringView from;
    QString to;
};
const TypeName postgresTypes[] = {
    {u"bit", u"wms_bit"_s},
    {u"money", u"numeric(19,4)"_s},
    {u"smallmoney", u"numeric(10,4)"_s},
    {u"nvarchar", u"varchar"_s},
    {u"nchar", u"char"_s},
    {u"ntext", u"text"_s},
    {u"tinyint", u"smallint"_s},
    {u"image", u"bytea"_s},
    {u"smalldatetime", u"datetime"_s},
};

// The units of dateadd(unit, n, time) and what one of them is in seconds (SQLite) and as an
// interval (PostgreSQL).
struct DateUnit {
    QStringView names[3];
    QStringView seconds;
    QStringView interval;
};
const DateUnit dateUnits[] = {
    {{u"second", u"ss", u"s"}, u"1", u"1 second"},
    {{u"minute", u"mi", u"n"}, u"60", u"1 minute"},
    {{u"hour", u"hh", {}}, u"3600", u"1 hour"},
    {{u"day", u"dd", u"d"}, u"86400", u"1 day"},
};

// A quoted name as PostgreSQL writes it: in double quotes, a double quote doubled.
QString doubleQuoted(QStringView name)
{
    QString out = u"\""_s;
    for (const QChar c : name) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    return out + u'"';
}

// The name inside a quoted identifier ("x", [x] or `x`).
QString unquoted(QStringView token)
{
    const QChar close = token.front() == u'[' ? u']' : token.front();
    QStringView inner = token.sliced(1);
    if (inner.endsWith(close))
        inner.chop(1);
    QString name = inner.toString();
    if (close != u']')
        name.replace(QString(2, close), QString(close));
    return name;
}

class Statement final {
public:
    Statement(const QString &sql, std::span<const SqlToken> tokens, SqlDialect::Dialect dialect)
        : m_sql(sql)
        , m_tokens(tokens)
        , m_postgres(dialect == SqlDialect::Postgres)
    {
    }

    QString translated() const
    {
        QList<Edit> edits;
        for (qsizetype i = 0; i + 1 < count(); ++i) {
            if (isWord(i, u"isnull") && isPunct(i + 1, u'('))
                edits.append(
                    {m_tokens[i].start, m_tokens[i].end, m_postgres ? u"coalesce"_s : u"ifnull"_s});
            // N'text' is a Unicode literal there; every SQLite literal is one.
            if (isWord(i, u"N") && m_tokens[i + 1].kind == Kind::Literal &&
                m_tokens[i].end == m_tokens[i + 1].start)
                edits.append({m_tokens[i].start, m_tokens[i].end, QString()});
        }
        addDateAddEdits(edits);
        Edit limit{-1, -1, {}};
        const qsizetype listStart = addTopEdits(edits, limit);
        if (m_postgres)
            addPostgresEdits(edits);
        else if (listStart > 0)
            addColumnAliases(listStart, edits);
        if (limit.start >= 0)
            edits.append(limit); // after an alias that ends at the same place
        std::stable_sort(edits.begin(), edits.end(),
                         [](const Edit &a, const Edit &b) { return a.start < b.start; });

        QString out;
        qsizetype at = m_tokens.front().start;
        for (const Edit &edit : std::as_const(edits)) {
            out += QStringView(m_sql).sliced(at, edit.start - at);
            out += edit.text;
            at = edit.end;
        }
        out += QStringView(m_sql).sliced(at, m_tokens.back().end - at);
        return out;
    }

    // The name of each column of the leading select list as the server names it: its alias,
    // its column name or the text of its expression, as spelt; *, when a * column makes the
    // count unknown; nothing for a statement that is no select.
    QStringList columnNames() const
    {
        Edit limit{-1, -1, {}};
        QList<Edit> edits;
        const qsizetype listStart = addTopEdits(edits, limit);
        QStringList names;
        if (listStart <= 0)
            return names;
        bool star = false;
        forEachSelectItem(listStart, [&](qsizetype first, qsizetype last) {
            const SqlToken &end = m_tokens[last];
            const auto spelt = [&](qsizetype i) {
                const QStringView text = m_tokens[i].text(m_sql);
                return m_tokens[i].kind == Kind::Identifier ? unquoted(text) : text.toString();
            };
            star = star || isPunct(last, u'*');
            if ((last > first && isWord(last - 1, u"as")) || implicitAlias(first, last))
                names.append(spelt(last));
            else if (first == last || (first + 2 == last && isPunct(first + 1, u'.')))
                names.append(spelt(last));
            else
                names.append(m_sql.sliced(m_tokens[first].start, end.end - m_tokens[first].start));
        });
        return star ? QStringList{u"*"_s} : names;
    }

private:
    qsizetype count() const { return qsizetype(m_tokens.size()); }
    bool isWord(qsizetype i, QStringView word) const
    {
        return i < count() && m_tokens[i].kind == Kind::Word &&
               m_tokens[i].text(m_sql).compare(word, Qt::CaseInsensitive) == 0;
    }
    bool isPunct(qsizetype i, QChar c) const
    {
        return i < count() && m_tokens[i].kind == Kind::Punct &&
               m_sql[m_tokens[i].start] == c;
    }
    bool isInteger(qsizetype i) const
    {
        if (i >= count() || m_tokens[i].kind != Kind::Number)
            return false;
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
        if (isPunct(count, u'(') && isInteger(count + 1) && isPunct(count + 2, u')')) {
            ++count;
            last = count + 1;
        }
        // TOP n PERCENT and WITH TIES have no LIMIT form: left as they are, they fail.
        if (!isInteger(count) || isWord(last + 1, u"percent") || isWord(last + 1, u"with"))
            return top;
        edits.append({m_tokens[top].start, m_tokens[last].end, QString()});
        const qsizetype end = m_tokens.back().end;
        limit = {end, end, u" limit "_s + m_tokens[count].text(m_sql).toString()};
        return last + 1;
    }

    bool isName(qsizetype i) const
    {
        static const QStringView values[] = {
            u"null", u"true", u"false", u"current_date", u"current_time", u"current_timestamp"};
        if (m_tokens[i].kind == Kind::Identifier)
            return true;
        return m_tokens[i].kind == Kind::Word &&
               std::none_of(std::begin(values), std::end(values),
                            [&](QStringView v) { return isWord(i, v); });
    }

    // The server names a result column as the select list spells it ("ckdm"), SQLite as the
    // table declares it ("CKDM"): a bare column of the leading select gets its own spelling
    // as alias.
    void addColumnAliases(qsizetype from, QList<Edit> &edits) const
    {
        forEachSelectItem(from, [&](qsizetype first, qsizetype last) {
            const qsizetype n = last - first + 1;
            const bool bare = (n == 1 && isName(first)) ||
                              (n == 3 && isName(first) && isPunct(first + 1, u'.') && isName(last));
            if (bare)
                edits.append({m_tokens[last].end, m_tokens[last].end,
                              u" as "_s + m_tokens[last].text(m_sql).toString()});
        });
    }

    // PostgreSQL folds unquoted names to lower case and keeps quoted ones as they are, where
    // the server database ignores case in both: a quoted name becomes a lower-case quoted
    // one. The types of a created table get PostgreSQL's names.
    void addPostgresEdits(QList<Edit> &edits) const
    {
        for (const SqlToken &token : m_tokens) {
            if (token.kind == Kind::Identifier)
                edits.append(
                    {token.start, token.end, doubleQuoted(unquoted(token.text(m_sql)).toLower())});
        }
        if ((isWord(0, u"create") || isWord(0, u"alter")) && isWord(1, u"table")) {
            for (qsizetype i = 2; i < count(); ++i) {
                for (const TypeName &type : postgresTypes) {
                    if (isWord(i, type.from) && !isPunct(i - 1, u'.') && !isPunct(i + 1, u'.'))
                        edits.append({m_tokens[i].start, m_tokens[i].end, type.to});
                }
            }
        }
    }

    // dateadd(unit, n, time): the time n units later (earlier for a negative n), in the
    // database's own arithmetic, so that a time such as the server's current_timestamp can
    // be moved there. SQLite gets datetime((n) * seconds + strftime('%s', time), 'unixepoch')
    // (its text form, to the second), PostgreSQL ((n) * interval '1 unit' + cast((time) as
    // timestamp with time zone)). Another unit or number of arguments is left as it is.
    void addDateAddEdits(QList<Edit> &edits) const
    {
        bool any = false;
        for (qsizetype i = 0; i + 1 < count() && !any; ++i)
            any = isWord(i, u"dateadd") && isPunct(i + 1, u'(');
        if (!any)
            return;
        // Each parenthesis's closing one and the commas directly inside it, in one pass.
        struct Group {
            qsizetype close = -1;
            qsizetype commas[3] = {-1, -1, -1};
            int commaCount = 0;
        };
        QHash<qsizetype, Group> groups;
        QList<qsizetype> open;
        for (qsizetype i = 0; i < count(); ++i) {
            if (isPunct(i, u'(')) {
                open.append(i);
            } else if (isPunct(i, u')') && !open.isEmpty()) {
                groups[open.takeLast()].close = i;
            } else if (isPunct(i, u',') && !open.isEmpty()) {
                Group &g = groups[open.last()];
                if (g.commaCount < 3)
                    g.commas[g.commaCount] = i;
                ++g.commaCount;
            }
        }
        for (qsizetype i = 0; i + 3 < count(); ++i) {
            if (!isWord(i, u"dateadd") || !isPunct(i + 1, u'(') || m_tokens[i + 2].kind != Kind::Word)
                continue;
            const auto found = groups.constFind(i + 1);
            if (found == groups.cend() || found->close < 0 || found->commaCount != 2 ||
                found->commas[0] != i + 3 || found->commas[1] == i + 4 ||
                found->commas[1] + 1 == found->close)
                continue;
            const QStringView name = m_tokens[i + 2].text(m_sql);
            const DateUnit *unit = nullptr;
            for (const DateUnit &u : dateUnits)
                for (const QStringView n : u.names)
                    if (!n.isEmpty() && name.compare(n, Qt::CaseInsensitive) == 0)
                        unit = &u;
            if (!unit)
                continue;
            const qsizetype between = found->commas[1];
            if (m_postgres) {
                edits.append({m_tokens[i].start, m_tokens[i + 3].end, u"(("_s});
                edits.append({m_tokens[between].start, m_tokens[between].end,
                              u") * interval '%1' + cast(("_s.arg(unit->interval)});
                edits.append({m_tokens[found->close].start, m_tokens[found->close].end,
                              u") as timestamp with time zone))"_s});
            } else {
                edits.append({m_tokens[i].start, m_tokens[i + 3].end, u"datetime(("_s});
                edits.append({m_tokens[between].start, m_tokens[between].end,
                              u") * %1 + strftime('%s', "_s.arg(unit->seconds)});
                edits.append({m_tokens[found->close].start, m_tokens[found->close].end,
                              u"), 'unixepoch')"_s});
            }
        }
    }

    // "count(*) n": the item ends in a name after an expression.
    bool implicitAlias(qsizetype first, qsizetype last) const
    {
        if (last == first || isPunct(last - 1, u'.'))
            return false;
        const SqlToken &end = m_tokens[last];
        static const QStringView keywords[] = {u"end", u"null", u"true", u"false"};
        if (end.kind == Kind::Word && std::any_of(std::begin(keywords), std::end(keywords),
                                                  [&](QStringView k) { return isWord(last, k); }))
            return false;
        if (end.kind != Kind::Word && end.kind != Kind::Identifier)
            return false;
        const SqlToken &before = m_tokens[last - 1];
        if (before.kind == Kind::Punct)
            return m_sql[before.start] == u')';
        return before.kind != Kind::Word || !isWord(last - 1, u"distinct");
    }

    // Calls f(first, last) for the tokens of each item of the select list starting at from.
    // Raises SqlFailure past MaxResultColumns items, which neither database would return.
    template <typename F> void forEachSelectItem(qsizetype from, F f) const
    {
        int depth = 0;
        qsizetype itemStart = from;
        qsizetype items = 0;
        for (qsizetype i = from; i <= count(); ++i) {
            const bool end =
                i == count() ||
                (depth == 0 && (isWord(i, u"from") || isWord(i, u"where") || isWord(i, u"union") ||
                                isWord(i, u"order") || isWord(i, u"group") || isWord(i, u"into")));
            if (end || (depth == 0 && isPunct(i, u','))) {
                if (++items > MaxResultColumns)
                    throw SqlFailure(u"too many columns in the result (at most %1)"_s.arg(MaxResultColumns));
                if (i > itemStart)
                    f(itemStart, i - 1);
                if (end)
                    return;
                itemStart = i + 1;
            } else if (isPunct(i, u'(')) {
                ++depth;
            } else if (isPunct(i, u')')) {
                --depth;
            }
        }
    }

    const QString &m_sql;
    std::span<const SqlToken> m_tokens;
    bool m_postgres;
};

} // namespace

QStringList SqlDialect::translate(const QString &sql, Dialect dialect)
{
    // One token list for the whole batch; each statement is a span of it.
    const QList<SqlToken> tokens = lexSql(sql);
    const std::span<const SqlToken> all(tokens);
    QStringList statements;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= tokens.size(); ++i) {
        if (i < tokens.size() && !(tokens[i].kind == Kind::Punct && sql[tokens[i].start] == u';'))
            continue;
        if (i - from > MaxTokensPerStatement)
            throw SqlFailure(u"a statement has more than %1 tokens"_s.arg(MaxTokensPerStatement));
        if (i > from)
            statements.append(Statement(sql, all.subspan(from, i - from), dialect).translated());
        from = i + 1;
    }
    return statements;
}

QStringList SqlDialect::columnNames(const QString &statement)
{
    const QList<SqlToken> tokens = lexSql(statement);
    qsizetype end = 0;
    while (end < tokens.size() &&
           !(tokens[end].kind == Kind::Punct && statement[tokens[end].start] == u';'))
        ++end;
    if (end == 0)
        return {};
    return Statement(statement, std::span<const SqlToken>(tokens).first(end), Sqlite).columnNames();
}
