#include "peers/appserver/postgres/PgConn.h"

#include <QList>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A statement of the test aid wms_result(n) fails with this state and n as detail.
constexpr const char *forcedState = "WMS01";
// A prepared statement whose table's columns changed ("cached plan must not change result
// type"), and one the session no longer has (a client's "deallocate all").
constexpr const char *changedResultState = "0A000";
constexpr const char *unknownStatementState = "26000";

// PostgreSQL reads quoting our lexer does not know: backslash escapes in E'...', dollar
// quotes, nested block comments, a line comment ended by a carriage return. A text free of
// them splits into statements for both alike, so the simple protocol runs only the one
// statement the lexer found.
bool readsAlike(const QByteArray &sql)
{
    for (const char c : sql) {
        if (c == '\\' || c == '$' || c == '\r' || c == '`' || c == '[' || c == ']')
            return false;
    }
    return !sql.contains("/*");
}

// Without a processor set, libpq prints notices to stderr.
void ignoreNotice(void *, const char *) {}

// Statement parameters as libpq takes them: text, or a null pointer for null.
class Params final {
public:
    explicit Params(const QVariantList &params)
    {
        m_texts.reserve(params.size());
        for (const QVariant &param : params) {
            // By type: a decoded text may carry the null flag of its empty start (Wire).
            if (!param.isValid() || param.typeId() == QMetaType::Nullptr) {
                m_values.append(nullptr);
                continue;
            }
            m_texts.append(param.typeId() == QMetaType::Bool
                               ? QByteArray(param.toBool() ? "1" : "0")
                               : param.toString().toUtf8());
            m_values.append(m_texts.last().constData());
        }
    }
    int count() const { return int(m_values.size()); }
    const char *const *values() const { return m_values.constData(); }

private:
    QList<QByteArray> m_texts;
    QList<const char *> m_values;
};

} // namespace

bool PgConn::open(const QString &conninfo, QString *why, int timeoutSeconds)
{
    close();
    const QByteArray info = conninfo.toUtf8();
    // The connection string may set connect_timeout itself; it comes later and wins.
    const char *keywords[] = {"connect_timeout", "dbname", "client_encoding",
                              "fallback_application_name", nullptr};
    const char *values[] = {"10", info.constData(), "UTF8", "wms-appserver", nullptr};
    m_conn = PQconnectdbParams(keywords, values, 1);
    if (!isOpen()) {
        if (why)
            *why =
                m_conn ? QString::fromUtf8(PQerrorMessage(m_conn)).trimmed() : u"out of memory"_s;
        close();
        return false;
    }
    PQsetNoticeProcessor(m_conn, ignoreNotice, nullptr);
    try {
        script("set TimeZone = 'UTC'; set DateStyle = 'ISO, YMD'; set bytea_output = 'hex'; "
               "set default_transaction_read_only = on; set statement_timeout = '" +
               QByteArray::number(timeoutSeconds) + "s'");
    } catch (const SqlFailure &failure) {
        if (why)
            *why = failure.message();
        close();
        return false;
    }
    return true;
}

QString PgConn::roleReachOfServerFiles()
{
    const char *superuser = m_conn ? PQparameterStatus(m_conn, "is_superuser") : nullptr;
    if (superuser && qstrcmp(superuser, "on") == 0)
        return u"a superuser"_s;
    // Membership of any kind: without inherit the role can still "set role" to them.
    const PgResult result = exec(
        "select string_agg(rolname, ', ' order by rolname) from pg_catalog.pg_roles "
        "where rolname in ('pg_execute_server_program', 'pg_read_server_files', "
        "'pg_write_server_files') and pg_catalog.pg_has_role(current_user, oid, 'MEMBER')");
    if (PQgetisnull(result.get(), 0, 0))
        return {};
    return u"a member of "_s + QString::fromUtf8(PQgetvalue(result.get(), 0, 0));
}

void PgConn::close()
{
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
    m_statements.clear();
}

void PgConn::check(const PGresult *result, ExecStatusType wanted) const
{
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    // exec() and script() ask for PGRES_TUPLES_OK whether or not the statement returns rows, so a
    // plain command counts as success too; any other wanted state must match exactly.
    if (status == wanted || (wanted == PGRES_TUPLES_OK && status == PGRES_COMMAND_OK))
        return;
    if (!result)
        throw SqlFailure(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
    const char *state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    // With state WMS01 and detail 7, forced gets code 7, and the failure is still raised below. A
    // missing or non-numeric detail leaves forced as it is.
    if (forced && state && qstrcmp(state, forcedState) == 0) {
        bool ok = false;
        const int code = QByteArray(PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL)).toInt(&ok);
        if (ok) {
            forced->set = true;
            forced->code = code;
        }
    }
    const char *primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    throw SqlFailure(primary ? QString::fromUtf8(primary)
                             : QString::fromUtf8(PQresultErrorMessage(result)).trimmed());
}

PgResult PgConn::exec(const QByteArray &sql, const QVariantList &params)
{
    const Params values(params);
    PgResult result(PQexecParams(m_conn, sql.constData(), values.count(), nullptr, values.values(),
                                 nullptr, nullptr, 0));
    check(result.get(), PGRES_TUPLES_OK);
    return result;
}

bool PgConn::send(const QByteArray &sql, const QVariantList &params,
                  PgStatements::Statement &statement)
{
    const Params values(params);
    if (!statement.prepared && statement.uses > 1) {
        const PgResult prepared(
            PQprepare(m_conn, statement.name.constData(), sql.constData(), 0, nullptr));
        check(prepared.get(), PGRES_COMMAND_OK);
        statement.prepared = true;
    }
    if (statement.prepared)
        return PQsendQueryPrepared(m_conn, statement.name.constData(), values.count(),
                                   values.values(), nullptr, nullptr, 0);
    if (values.count() == 0 && readsAlike(sql))
        return PQsendQuery(m_conn, sql.constData());
    return PQsendQueryParams(m_conn, sql.constData(), values.count(), nullptr, values.values(),
                             nullptr, nullptr, 0);
}

PgResult PgConn::sendSelect(const QByteArray &sql, const QVariantList &params)
{
    QByteArray evicted;
    PgStatements::Statement &statement = m_statements.use(sql, &evicted);
    if (!evicted.isEmpty())
        deallocate(evicted);
    const bool prepared = statement.prepared;
    if (!send(sql, params, statement) || !PQsetSingleRowMode(m_conn))
        fail();
    PgResult first(PQgetResult(m_conn));
    const char *state = first ? PQresultErrorField(first.get(), PG_DIAG_SQLSTATE) : nullptr;
    if (prepared && state &&
        (qstrcmp(state, changedResultState) == 0 || qstrcmp(state, unknownStatementState) == 0)) {
        // Prepared anew: the table changed its columns, or the statement is gone.
        while (PgResult rest{PQgetResult(m_conn)}) {
        }
        deallocate(statement.name);
        m_statements.unprepare(sql);
        return sendSelect(sql, params);
    }
    return first;
}

void PgConn::deallocate(const QByteArray &name)
{
    // One the session no longer has is as good as deallocated.
    PgResult(PQexec(m_conn, ("deallocate " + name).constData()));
}

void PgConn::execWritable(const QList<QByteArray> &statements)
{
    const auto sendParams = [&](const char *sql) {
        return PQsendQueryParams(m_conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    };
    bool sent = PQenterPipelineMode(m_conn) && sendParams("begin read write");
    for (const QByteArray &statement : statements)
        sent = sent && sendParams(statement.constData());
    if (!sent || !sendParams("commit") || !PQpipelineSync(m_conn))
        fail(); // a pipeline sent in part: the next call opens anew
    // Each statement's results up to a null one, then the sync point; after a failure the
    // rest only say they were skipped.
    std::optional<SqlFailure> failure;
    for (qsizetype ended = 0; ended < statements.size() + 2;) {
        const PgResult result(PQgetResult(m_conn));
        if (!result) {
            ++ended;
            continue;
        }
        if (!isOpen())
            fail();
        if (failure || PQresultStatus(result.get()) == PGRES_PIPELINE_ABORTED)
            continue;
        try {
            check(result.get(), PGRES_TUPLES_OK);
        } catch (const SqlFailure &f) {
            failure = f;
        }
    }
    const PgResult synced(PQgetResult(m_conn));
    if (!synced || PQresultStatus(synced.get()) != PGRES_PIPELINE_SYNC ||
        !PQexitPipelineMode(m_conn))
        fail();
    if (failure) {
        rollback(); // the transaction is still open after a failed statement
        throw *failure;
    }
}

void PgConn::keepReadOnly()
{
    const char *readOnly = PQparameterStatus(m_conn, "default_transaction_read_only");
    if (!readOnly || qstrcmp(readOnly, "on") != 0)
        script("set default_transaction_read_only = on");
}

void PgConn::fail()
{
    const QString why = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
    close();
    throw SqlFailure(why);
}

void PgConn::script(const QByteArray &sql)
{
    // Every result of a text of several statements: the last one tells whether all ran.
    if (!PQsendQuery(m_conn, sql.constData()))
        throw SqlFailure(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
    // Raised only after the loop, as the connection takes no new command before the null result.
    // The first failure is the one reported.
    std::optional<SqlFailure> failure;
    while (PgResult result{PQgetResult(m_conn)}) {
        try {
            if (!failure)
                check(result.get(), PGRES_TUPLES_OK);
        } catch (const SqlFailure &f) {
            failure = f;
        }
    }
    if (failure)
        throw *failure;
}

void PgConn::rollback()
{
    if (isOpen() && PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        PgResult(PQexec(m_conn, "rollback"));
}

QByteArray PgConn::quoted(const QString &text,
                          char *(*escape)(PGconn *, const char *, size_t)) const
{
    const QByteArray utf8 = text.toUtf8();
    // Both escape functions add the quotes themselves, so it's becomes 'it''s' as a literal. The
    // returned text belongs to libpq's allocator, hence the copy and PQfreemem.
    char *quoted = escape(m_conn, utf8.constData(), size_t(utf8.size()));
    if (!quoted)
        throw SqlFailure(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
    const QByteArray out(quoted);
    PQfreemem(quoted);
    return out;
}

QString pgDisplayName(const QString &conninfo)
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(conninfo.toUtf8().constData(), &error);
    if (!options) {
        PQfreemem(error);
        return u"(a PostgreSQL connection string that cannot be read)"_s;
    }
    QStringList words;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        // Options that were not given have no value and are left out: host=db port=5433 password=x
        // gives PostgreSQL host=db port=5433.
        if (o->val && *o->val && qstrcmp(o->keyword, "password") != 0)
            words.append(u"%1=%2"_s.arg(QString::fromUtf8(o->keyword), QString::fromUtf8(o->val)));
    }
    PQconninfoFree(options);
    return u"PostgreSQL "_s + words.join(u' ');
}
