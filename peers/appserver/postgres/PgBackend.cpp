/*
 * Serves a PostgreSQL database as a back end and fills it with the demo data. prepareDemo() takes
 * a lock inside a transaction and wraps its connection in a PgDemoStore, through which
 * DemoDatabase builds the tables or adds columns; the goods are streamed with COPY. Since
 * PostgreSQL folds unquoted names to lower case, the declared spelling is kept in column comments,
 * which script() and addColumn() write and columns() reads back. The back end's own jobs open a
 * connection per call, and each client link gets a PgDatabase.
 */
#include "peers/appserver/postgres/PgBackend.h"

#include "peers/appserver/ServerLog.h"
#include "peers/appserver/demo/DemoDatabase.h"
#include "peers/appserver/demo/DemoGoods.h"
#include "peers/appserver/demo/DemoStore.h"
#include "peers/appserver/postgres/PgConn.h"
#include "peers/appserver/postgres/PgDatabase.h"
#include "peers/appserver/sql/SqlDialect.h"
#include "peers/appserver/sql/SqlLexer.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

// Any number: servers building the demo data take turns on it.
constexpr const char *demoLock = "select pg_advisory_xact_lock(7391804)";

// The column names of a create table statement as spelt, for their comments: PostgreSQL
// keeps names in lower case, and select * names the columns as the script declares them.
QStringList declaredColumns(const QString &statement, QString *table)
{
    // For create table T (Id int, Price numeric(10,2), primary key (Id)) this gives Id and Price:
    // a column name is the first word after the opening bracket or after a comma at depth 1. The
    // comma in numeric(10,2) lies at depth 2 and starts nothing, and primary begins a constraint.
    const QList<SqlToken> tokens = lexSql(statement);
    const auto word = [&](qsizetype i, QStringView w) {
        return i < tokens.size() && tokens[i].kind == SqlToken::Kind::Word &&
               tokens[i].text(statement).compare(w, Qt::CaseInsensitive) == 0;
    };
    const auto punct = [&](qsizetype i, QChar c) {
        return tokens[i].kind == SqlToken::Kind::Punct && statement[tokens[i].start] == c;
    };
    if (!word(0, u"create") || !word(1, u"table") || tokens.size() < 4)
        return {};
    *table = tokens[2].text(statement).toString();
    QStringList columns;
    int depth = 0;
    bool itemStart = false;
    for (qsizetype i = 3; i < tokens.size(); ++i) {
        if (punct(i, u'(')) {
            itemStart = ++depth == 1;
            continue;
        }
        if (punct(i, u')')) {
            --depth;
            continue;
        }
        if (depth == 1 && punct(i, u',')) {
            itemStart = true;
            continue;
        }
        if (itemStart && depth == 1 && tokens[i].kind == SqlToken::Kind::Word &&
            !word(i, u"primary") && !word(i, u"constraint") && !word(i, u"unique") &&
            !word(i, u"foreign") && !word(i, u"check"))
            columns.append(tokens[i].text(statement).toString());
        itemStart = false;
    }
    return columns;
}

// A value of the text form of COPY.
void copyField(QByteArray &line, const QByteArray &value)
{
    // A tab ends a field, a newline ends a row and a backslash starts an escape, so each goes in
    // escaped. Doubling the backslash also keeps a value of \N from being read as null; an empty
    // value arrives as empty text.
    for (const char c : value) {
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        default:
            line += c;
        }
    }
}

// Holds the connection by reference, so it must not outlive it. From the first addGoods() until
// finishGoods() the connection is in copy mode and takes no other statement, so script(), rows()
// and exec() have to wait.
class PgDemoStore final : public DemoStore {
public:
    explicit PgDemoStore(PgConn &conn)
        : m_conn(conn)
    {
    }

    // Sent as one text: a round trip per statement would cost most of the time.
    void script(const QByteArray &sql) override
    {
        QByteArray all;
        for (const QString &statement :
             SqlDialect::translate(QString::fromUtf8(sql), SqlDialect::Postgres)) {
            all += statement.toUtf8() + ";\n";
            QString table;
            for (const QString &column : declaredColumns(statement, &table)) {
                // A column declared SpProperty3 becomes spproperty3 in the table, and its comment
                // holds the first form. A name all in lower case needs no comment, as columns()
                // falls back on the attribute's own name.
                if (column != column.toLower())
                    all += "comment on column " + m_conn.quotedName(table.toLower()) + '.' +
                           m_conn.quotedName(column.toLower()) + " is " +
                           m_conn.quotedLiteral(column) + ";\n";
            }
        }
        m_conn.script(all);
    }

    QList<QStringList> rows(const char *sql) override
    {
        const PgResult result = m_conn.exec(sql);
        QList<QStringList> rows;
        for (int r = 0; r < PQntuples(result.get()); ++r) {
            QStringList row;
            // PQgetvalue() gives an empty string for a null, so the caller cannot tell a null from
            // an empty text.
            for (int c = 0; c < PQnfields(result.get()); ++c)
                row.append(QString::fromUtf8(PQgetvalue(result.get(), r, c)));
            rows.append(row);
        }
        return rows;
    }

    void exec(const char *sql, const QVariantList &params) override { m_conn.exec(sql, params); }

    // Declared names keep their spelling in the column's comment, as the script does.
    QStringList columns(const char *table) override
    {
        // A positive attnum leaves out the system columns, and a dropped column keeps its row in
        // pg_attribute, so it is filtered out. A table that does not exist matches nothing and
        // gives an empty list.
        const PgResult result = m_conn.exec(
            "select coalesce(col_description(c.oid, a.attnum), a.attname) from pg_catalog.pg_class c "
            "join pg_catalog.pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped "
            "where c.relnamespace = current_schema()::regnamespace and c.relname = lower($1)",
            {QString::fromLatin1(table)});
        QStringList names;
        for (int r = 0; r < PQntuples(result.get()); ++r)
            names.append(QString::fromUtf8(PQgetvalue(result.get(), r, 0)));
        return names;
    }

    // The names are our own constants, never outside input.
    void addColumn(const char *table, const char *column, const char *type) override
    {
        // declaredColumns() finds nothing in an alter table statement, so script() writes no
        // comment for it and the declared spelling is recorded below.
        script(QByteArray("alter table ") + table + " add column " + column + ' ' + type);
        const QString declared = QString::fromLatin1(column);
        if (declared != declared.toLower())
            m_conn.script("comment on column " + m_conn.quotedName(QString::fromLatin1(table).toLower()) +
                          '.' + m_conn.quotedName(declared.toLower()) + " is " +
                          m_conn.quotedLiteral(declared) + ";\n");
    }

    void addGoods(const DemoGoods::Row &goods) override
    {
        if (!m_copying) {
            const PgResult result(PQexec(m_conn.handle(), "copy CD_SpList from stdin"));
            m_conn.check(result.get(), PGRES_COPY_IN);
            m_copying = true;
        }
        // The shortest digits that read back as the same double: 19.9 goes out as 19.9, not as
        // 19.899999999999999.
        const auto number = [](double value) {
            return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
        };
        // The copy names no columns, so these fields must be all of the table's columns in their
        // declared order.
        const QByteArray fields[] = {goods.spdm,
                                     goods.kh,
                                     goods.name,
                                     goods.colourCode,
                                     goods.colourName,
                                     goods.sizeCode,
                                     goods.sizeName,
                                     goods.typeCode,
                                     "件",
                                     goods.barCode,
                                     number(goods.price),
                                     QByteArray::number(goods.season),
                                     QByteArray::number(goods.fabric),
                                     "1",
                                     QByteArray::number(goods.year),
                                     QByteArray::number(goods.style),
                                     QByteArray::number(goods.gender),
                                     QByteArray::number(goods.line),
                                     QByteArray::number(goods.origin),
                                     QByteArray::number(goods.isUse),
                                     goods.created};
        for (const QByteArray &field : fields) {
            copyField(m_buffer, field);
            m_buffer += '\t';
        }
        // The tab after the last field becomes the end of the row. Rows then collect in the buffer
        // until it reaches 1 MiB, which saves a library call for each; finishGoods() sends the
        // rest.
        m_buffer.back() = '\n';
        if (m_buffer.size() >= 1024 * 1024)
            flush();
    }

    void finishGoods() override
    {
        // When no row was added the copy was never started, and there is nothing to end.
        if (!m_copying)
            return;
        flush();
        m_copying = false;
        if (PQputCopyEnd(m_conn.handle(), nullptr) != 1)
            throw SqlFailure(QString::fromUtf8(PQerrorMessage(m_conn.handle())).trimmed());
        // The server gives its verdict on the copy here, so a duplicate key or a bad value
        // surfaces at this check. Reading on until PQgetResult() gives null frees the connection
        // for the next statement.
        const PgResult result(PQgetResult(m_conn.handle()));
        m_conn.check(result.get(), PGRES_COMMAND_OK);
        while (PgResult rest{PQgetResult(m_conn.handle())}) {
        }
    }

private:
    void flush()
    {
        if (PQputCopyData(m_conn.handle(), m_buffer.constData(), int(m_buffer.size())) != 1)
            throw SqlFailure(QString::fromUtf8(PQerrorMessage(m_conn.handle())).trimmed());
        m_buffer.clear();
    }

    PgConn &m_conn;
    bool m_copying = false;
    QByteArray m_buffer;
};

} // namespace

QString PgBackend::name() const
{
    return pgDisplayName(m_conninfo);
}

bool PgBackend::prepareDemo(int goods, bool *created, QStringList *upgraded, QString *why)
{
    *created = false;
    PgConn conn;
    if (!conn.open(m_conninfo, why, 0))
        return false;
    try {
        conn.exec("begin read write");
        // Held until the transaction ends, so the count below sees either no table or a finished
        // build, not one that another server has half done.
        conn.exec(demoLock);
        const PgResult tables = conn.exec(
            "select count(*) from pg_catalog.pg_tables where schemaname = current_schema()");
        // Any table in the current schema counts as a filled database and leads to upgrade()
        // instead of load().
        if (QByteArray(PQgetvalue(tables.get(), 0, 0)) == "0") {
            conn.script(DemoDatabase::script(u"postgres.sql"_s));
            PgDemoStore store(conn);
            DemoDatabase::load(store, goods);
            *created = true;
        } else {
            PgDemoStore store(conn);
            *upgraded = DemoDatabase::upgrade(store);
        }
        conn.exec("commit");
    } catch (const SqlFailure &failure) {
        // The failure may be the commit's own, after *created was set, so that is cleared again.
        if (why)
            *why = failure.message();
        *created = false;
        return false;
    }
    return true;
}

QString PgBackend::roleReachOfServerFiles() const
{
    PgConn conn;
    QString why;
    // A database that cannot be reached gives the same empty text as a role without such reach, so
    // the program can start while its database is down.
    if (!conn.open(m_conninfo, &why, m_statementTimeout))
        return {};
    try {
        return conn.roleReachOfServerFiles();
    } catch (const SqlFailure &) {
        return {}; // every link asks again as it opens
    }
}

void PgBackend::reportMissing() const
{
    PgConn conn;
    QString why;
    if (!conn.open(m_conninfo, &why, m_statementTimeout))
        ServerLog::line(u"cannot reach the database %1: %2"_s.arg(name(), why));
}

std::unique_ptr<Database> PgBackend::connect() const
{
    return std::make_unique<PgDatabase>(m_conninfo, m_statementTimeout, m_allowSuperuser);
}

bool PgBackend::onDatabase(const std::function<void(PgConn &)> &work, QString *why) const
{
    PgConn conn;
    if (!conn.open(m_conninfo, why, 0))
        return false;
    try {
        // The work runs its own transactions. Only an SqlFailure is turned into a reason; other
        // exceptions pass through to the caller.
        work(conn);
    } catch (const SqlFailure &failure) {
        if (why)
            *why = failure.message();
        return false;
    }
    return true;
}

bool PgBackend::prepareChangeTracking(int retentionDays, QString *why)
{
    // Two transactions on one connection: tracking that was committed stays even when the pruning
    // fails and false is returned.
    return onDatabase(
        [retentionDays](PgConn &conn) {
            PgChangeTracking::prepare(conn);
            PgChangeTracking::prune(conn, retentionDays);
        },
        why);
}

bool PgBackend::pruneChanges(int retentionDays, QString *why)
{
    return onDatabase([retentionDays](PgConn &conn) { PgChangeTracking::prune(conn, retentionDays); },
                      why);
}

void PgBackend::watchChanges(std::function<void()> changed)
{
    // The listener calls this function from its own thread, so whatever it uses must allow that
    // and must live as long as the listener.
    m_listener = std::make_unique<PgChangeListener>(m_conninfo, std::move(changed));
}
