/*
 * Wraps one libpq connection and turns libpq's failures into SqlFailure. open() connects and sets
 * the session's formats, on which the parsing of results relies; exec() runs one statement with
 * parameters, script() several in one text, and both judge results through check(). A streamed
 * read takes three steps in order: sendReadOnly(), reading the statement's results up to the null
 * one, endReadOnly(). No other call may use the connection in between. A pipeline that gets out of
 * step closes the connection, and isOpen() then tells the caller to open anew.
 */
#include "peers/appserver/postgres/PgConn.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace {

// A statement of the test aid wms_result(n) fails with this state and n as detail.
constexpr const char *forcedState = "WMS01";

// Without a processor set, libpq prints notices to stderr.
void ignoreNotice(void *, const char *) {}

// Statement parameters as libpq takes them: text, or a null pointer for null.
class Params final {
public:
    // m_values points into the buffers of m_texts, so the object must live until libpq has taken
    // the values. Only a null QVariant gives a null pointer; empty text stays an empty string.
    explicit Params(const QVariantList &params)
    {
        m_texts.reserve(params.size());
        for (const QVariant &param : params) {
            if (param.isNull()) {
                m_values.append(nullptr);
                continue;
            }
            // The server infers the parameter types; it reads 1 and 0 both as a boolean and as a
            // number, while the word true would fail for a number.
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
    // The 1 makes libpq unpack the whole connection string at dbname. A later keyword overrides an
    // earlier one, so client_encoding here wins over one in the string.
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
        // PgRows parses these formats: UTC makes time stamps with a zone end in +00, and hex gives
        // bytea as \x and digits. A timeout of 30 is sent as '30s'; '0s' sets no limit.
        script("set TimeZone = 'UTC'; set DateStyle = 'ISO, YMD'; set bytea_output = 'hex'; "
               "set statement_timeout = '" +
               QByteArray::number(timeoutSeconds) + "s'");
    } catch (const SqlFailure &failure) {
        if (why)
            *why = failure.message();
        close();
        return false;
    }
    return true;
}

void PgConn::close()
{
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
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

void PgConn::sendReadOnly(const QByteArray &sql, const QVariantList &params)
{
    const Params values(params);
    // All four messages go out before any result is read, hence the single round trip. Results
    // come back in order: begin's, null, the statement's, null, rollback's, null, sync point.
    if (!PQenterPipelineMode(m_conn) ||
        !PQsendQueryParams(m_conn, "begin transaction read only", 0, nullptr, nullptr, nullptr,
                           nullptr, 0) ||
        !PQsendQueryParams(m_conn, sql.constData(), values.count(), nullptr, values.values(),
                           nullptr, nullptr, 0) ||
        !PQsendQueryParams(m_conn, "rollback", 0, nullptr, nullptr, nullptr, nullptr, 0) ||
        !PQpipelineSync(m_conn)) {
        const QString why = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        close(); // a pipeline sent in part: the next call opens anew
        throw SqlFailure(why);
    }
    const PgResult begun(PQgetResult(m_conn));
    try {
        check(begun.get(), PGRES_COMMAND_OK);
    } catch (const SqlFailure &) {
        while (PgResult rest{PQgetResult(m_conn)}) {
        }
        endReadOnly();
        throw;
    }
    PgResult(PQgetResult(m_conn)); // the null result that ends the begin's
    // Applies to the statement whose results come next, so it must follow the begin's null and
    // precede the first row. PgRows writes row 0 of each result and would miss the others of a
    // result with many rows.
    PQsetSingleRowMode(m_conn);
}

// Counts the null results so that a pipeline out of step cannot loop forever: one is expected
// after a statement read to its end, two after a failed begin, and a fourth closes the connection.
void PgConn::endReadOnly()
{
    // The rollback's result, the null one after it and the sync point; after a failed
    // statement, the results that say the rest was skipped.
    for (int ends = 0; isOpen() && PQpipelineStatus(m_conn) != PQ_PIPELINE_OFF;) {
        const PgResult result(PQgetResult(m_conn));
        if (result && PQresultStatus(result.get()) == PGRES_PIPELINE_SYNC) {
            if (!PQexitPipelineMode(m_conn))
                close();
            break;
        }
        if (!result && ++ends > 3) {
            close(); // not the pipeline we sent: start again with a new connection
            break;
        }
    }
    rollback(); // still open after a failed statement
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
