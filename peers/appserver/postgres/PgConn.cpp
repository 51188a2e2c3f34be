#include "peers/appserver/postgres/PgConn.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace {

// A statement of the test aid wms_result(n) fails with this state and n as detail.
constexpr const char *forcedState = "WMS01";

void ignoreNotice(void *, const char *) {}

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
    if (status == wanted || (wanted == PGRES_TUPLES_OK && status == PGRES_COMMAND_OK))
        return;
    if (!result)
        throw SqlFailure(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
    const char *state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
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
    QList<QByteArray> texts;
    QList<const char *> values;
    texts.reserve(params.size());
    for (const QVariant &param : params) {
        if (param.isNull()) {
            values.append(nullptr);
            continue;
        }
        texts.append(param.typeId() == QMetaType::Bool ? QByteArray(param.toBool() ? "1" : "0")
                                                       : param.toString().toUtf8());
        values.append(texts.last().constData());
    }
    PgResult result(PQexecParams(m_conn, sql.constData(), int(values.size()), nullptr,
                                 values.constData(), nullptr, nullptr, 0));
    check(result.get(), PGRES_TUPLES_OK);
    return result;
}

void PgConn::script(const QByteArray &sql)
{
    // Every result of a text of several statements: the last one tells whether all ran.
    if (!PQsendQuery(m_conn, sql.constData()))
        throw SqlFailure(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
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
        if (o->val && *o->val && qstrcmp(o->keyword, "password") != 0)
            words.append(u"%1=%2"_s.arg(QString::fromUtf8(o->keyword), QString::fromUtf8(o->val)));
    }
    PQconninfoFree(options);
    return u"PostgreSQL "_s + words.join(u' ');
}
