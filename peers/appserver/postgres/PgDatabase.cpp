#include "peers/appserver/postgres/PgDatabase.h"

#include "peers/appserver/ServerLog.h"
#include "peers/appserver/sql/BoundParams.h"
#include "peers/appserver/sql/SqlDialect.h"
#include "peers/appserver/sql/SqlLexer.h"

using namespace Qt::StringLiterals;

namespace {

QString firstWord(const QString &statement)
{
    const QList<SqlToken> tokens = lexSql(statement);
    return tokens.isEmpty() ? QString() : tokens.first().text(statement).toString().toLower();
}

// Only these start a statement that reads; anything else is no select, whatever the
// transaction would allow (COPY, SET, CALL, ...).
bool readsOnly(const QString &statement)
{
    // A leading parenthesis counts too, as in (select 1) union (select 2). A with that changes
    // data passes here and is refused by the read-only transaction.
    const QString word = firstWord(statement);
    return word == u"select"_s || word == u"with"_s || word == u"values"_s || word == u"table"_s ||
           word == u"("_s;
}

bool changesSchema(const QString &statement)
{
    const QString word = firstWord(statement);
    return word == u"create"_s || word == u"alter"_s || word == u"drop"_s || word == u"comment"_s;
}

} // namespace

PgDatabase::PgDatabase(QString conninfo, int statementTimeout, bool allowSuperuser)
    : m_conninfo(std::move(conninfo))
    , m_statementTimeout(statementTimeout)
    , m_allowSuperuser(allowSuperuser)
{
    m_conn.forced = &forced;
}

bool PgDatabase::open()
{
    if (m_conn.isOpen())
        return true;
    QString why;
    if (!m_conn.open(m_conninfo, &why, m_statementTimeout)) {
        ServerLog::line(u"cannot open the database %1: %2"_s.arg(pgDisplayName(m_conninfo), why));
        return false;
    }
    // Checked on every connection: the role may have gained the rights since the server started.
    if (!m_allowSuperuser) {
        QString refusal;
        try {
            if (const QString reach = m_conn.roleReachOfServerFiles(); !reach.isEmpty())
                refusal = u"its role is "_s + reach;
        } catch (const SqlFailure &failure) {
            refusal = u"the rights of its role cannot be read: "_s + failure.message();
        }
        if (!refusal.isEmpty()) {
            m_conn.close();
            ServerLog::line(
                u"refused the database %1: %2"_s.arg(pgDisplayName(m_conninfo), refusal));
            return false;
        }
    }
    m_columnsStale = true;
    return true;
}

void PgDatabase::loadColumns()
{
    // The declared spellings are the column comments of the demo schema (PgBackend).
    const PgResult result = m_conn.exec(
        "select a.attrelid, a.attnum, coalesce(d.description, ''), "
        "coalesce(a.atttypid = to_regtype('wms_bit'), false) "
        "from pg_catalog.pg_attribute a left join pg_catalog.pg_description d on d.objoid = "
        "a.attrelid and d.classoid = 'pg_catalog.pg_class'::regclass and d.objsubid = a.attnum "
        "and lower(d.description) = a.attname::text "
        "where a.attnum > 0 and not a.attisdropped "
        "and (d.description is not null or a.atttypid = to_regtype('wms_bit'))");
    // Cleared only once the query has succeeded: a failure keeps the old map, and the stale flag
    // makes the next read try again.
    m_columns.clear();
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        const Oid table = Oid(QByteArray(PQgetvalue(result.get(), r, 0)).toUInt());
        const int column = QByteArray(PQgetvalue(result.get(), r, 1)).toInt();
        m_columns.insert(PgRows::key(table, column),
                         {QString::fromUtf8(PQgetvalue(result.get(), r, 2)),
                          PQgetvalue(result.get(), r, 3)[0] == 't'});
    }
    m_columnsStale = false;
}

void PgDatabase::update(const QString &sql)
{
    const QStringList statements = SqlDialect::translate(sql, SqlDialect::Postgres);
    if (statements.isEmpty())
        throw SqlFailure(u"no statement"_s);
    QList<QByteArray> texts;
    for (const QString &text : statements) {
        texts.append(text.toUtf8());
        if (changesSchema(text))
            m_columnsStale = true;
    }
    m_conn.execWritable(texts);
}

std::shared_ptr<PgRows> PgDatabase::send(const QByteArray &sql, const QVariantList &params,
                                         const QStringList &names)
{
    // A statement that only reads is sent again, once, on a new connection when the link to
    // the database broke before its first result (the server restarted since the last call):
    // nothing of it reached the client, and running it twice changes nothing.
    for (bool again = false;; again = true) {
        try {
            if (m_columnsStale)
                loadColumns();
            m_conn.keepReadOnly();
            PgResult first = m_conn.sendSelect(sql, params);
            if (!again && linkBroke(first.get())) {
                reopen();
                continue;
            }
            return std::make_shared<PgRows>(m_conn, m_columns, names, std::move(first));
        } catch (const SqlFailure &) {
            if (again || answers())
                throw;
            reopen();
        }
    }
}

bool PgDatabase::linkBroke(const PGresult *first) const
{
    if (!first || PQresultStatus(first) != PGRES_FATAL_ERROR)
        return false;
    // The server ends the connection (57P: shut down, restarted) or it is lost (08).
    const char *state = PQresultErrorField(first, PG_DIAG_SQLSTATE);
    return !m_conn.isOpen() || (state && (qstrncmp(state, "57P", 3) == 0 || qstrncmp(state, "08", 2) == 0));
}

bool PgDatabase::answers()
{
    if (!m_conn.isOpen())
        return false;
    try {
        m_conn.exec("select 1");
        return true;
    } catch (const SqlFailure &) {
        return false;
    }
}

void PgDatabase::reopen()
{
    ServerLog::line(u"the connection to %1 broke; sending the statement that reads again on a new one"_s.arg(
        pgDisplayName(m_conninfo)));
    m_conn.close();
    if (!open())
        throw SqlFailure(u"the database cannot be opened again"_s);
}

std::shared_ptr<ResultPacket::Stream> PgDatabase::select(const QString &sql,
                                                         const QHash<QString, QVariant> &params)
{
    const QStringList statements = SqlDialect::translate(sql, SqlDialect::Postgres);
    if (statements.size() != 1)
        throw SqlFailure(u"a select is exactly one statement"_s);
    QVariantList values;
    const QString statement = params.isEmpty()
                                  ? statements.first()
                                  : PositionalParams(statements.first(), params, u'$', &values);
    if (!readsOnly(statement))
        throw SqlFailure(u"not a select"_s);
    return send(statement.toUtf8(), values, SqlDialect::columnNames(sql));
}

// The name is lowered before quoting, as a quoted identifier keeps its case; the arguments travel
// as $1 and $2, apart from the text. With no names given, the columns are named as the function
// returns them.
QByteArray PgDatabase::procedure(const QString &name, const QString &opId, const QString &mklb)
{
    // The procedures are functions of the database; the name is one of our own.
    const std::shared_ptr<PgRows> rows =
        send("select * from " + m_conn.quotedName(name.toLower()) + "($1, $2)", {opId, mklb}, {});
    return ResultPacket::collect(*rows);
}
