/*
 * Runs a client's calls on its connection's database and answers with result codes. invoke finds
 * the method, checks the argument count and passes on the argument that receives the data. The
 * handlers open the database, run the statement and turn an SqlFailure into a code through
 * failed(), while a malformed call raises an Exception instead. A select of more than one piece
 * returns before it is finished, and its code is worked out when the stream has been read.
 */
#include "peers/appserver/service/QvWMSService.h"

#include "peers/appserver/ServerLog.h"
#include "peers/appserver/backend/LimitProcedures.h"
#include "peers/appserver/sql/SqlFailure.h"
#include "peers/appserver/sql/SqlLexer.h"
#include "peers/appserver/sql/SqlTrace.h"
#include "platform/Errors.h"

#include <QHash>

using namespace Qt::StringLiterals;

const QString QvWMSService::serverName = u"QvWMSServer.QvWMSService"_s;
const QString QvWMSService::guid = u"{383E558D-664F-8514-20FD-E46BD1ED997B}"_s;

namespace {

void requireArgs(const QString &method, const QVariantList &args, qsizetype count)
{
    if (args.size() != count)
        throw Exception(u"%1 takes %2 arguments, not %3"_s.arg(method).arg(count).arg(args.size()));
}

QString textArg(const QString &method, const QVariantList &args, int index)
{
    if (args[index].typeId() != QMetaType::QString)
        throw Exception(u"argument %1 of %2 is not a text"_s.arg(index + 1).arg(method));
    return args[index].toString();
}

// The N+1 arrays of Open_SP and SelectDataBound: names matched without regard to case; elements with an
// empty name (the trailing one) carry nothing.
QHash<QString, QVariant> namedArgs(const QVariant &names, const QVariant &values)
{
    if (names.typeId() != QMetaType::QVariantList || values.typeId() != QMetaType::QVariantList)
        throw Exception(u"argument names and values must be arrays"_s);
    const QVariantList nameList = names.toList();
    const QVariantList valueList = values.toList();
    QHash<QString, QVariant> args;
    for (qsizetype i = 0; i < nameList.size(); ++i) {
        const QString name = nameList[i].toString().toLower();
        // The first of two names that differ only in case wins, and a name without a value gets an
        // invalid QVariant. Names [Id, ID, B, ""] with values [1, 2] give id = 1 and b invalid.
        if (!name.isEmpty() && !args.contains(name))
            args.insert(name, valueList.value(i));
    }
    return args;
}

// Automation looks methods up without regard to case; the lengths are compared first, as the
// names differ in length and most calls spell them as they are.
bool isMethod(const QString &method, QStringView name)
{
    return method.size() == name.size()
           && (method == name || method.compare(name, Qt::CaseInsensitive) == 0);
}

} // namespace

QvWMSService::QvWMSService(std::unique_ptr<Database> database)
    : m_db(std::move(database))
{
}

QVariant QvWMSService::invoke(const QString &method, QVariantList &args)
{
    // failed() prefers a forced code to its own, so one left from an earlier call must be cleared
    // before this call runs.
    m_db->forced = {};
    if (isMethod(method, u"Open_SP")) {
        requireArgs(method, args, 4);
        // The last argument is passed by reference: what Open_SP assigns to data lands in the
        // caller's argument list.
        return Open_SP(textArg(method, args, 0), args[1], args[2], args[3]);
    }
    if (isMethod(method, u"UpdateQuery")) {
        requireArgs(method, args, 1);
        return UpdateQuery(textArg(method, args, 0));
    }
    if (isMethod(method, u"SelectData")) {
        requireArgs(method, args, 2);
        return SelectData(textArg(method, args, 0), {}, args[1]);
    }
    if (isMethod(method, u"SelectDataBound")) {
        requireArgs(method, args, 4);
        return SelectData(textArg(method, args, 0), namedArgs(args[1], args[2]), args[3]);
    }
    throw Exception(u"%1 has no method %2"_s.arg(serverName, method));
}

int QvWMSService::Open_SP(const QString &procName, const QVariant &names, const QVariant &values,
                          QVariant &data)
{
    const QHash<QString, QVariant> args = namedArgs(names, values);
    // The trace names the arguments but leaves out their values.
    if (ServerLog::tracing())
        ServerLog::line(u"Open_SP %1 (%2)"_s.arg(procName, args.keys().join(u", "_s)));
    if (!m_db->open())
        return NoDatabase;
    const QString name = LimitProcedures::canonicalName(procName);
    // An unknown procedure is answered with a code, like a failed one, and not with an exception.
    if (name.isEmpty())
        return failed(ProcedureFailed, u"Open_SP"_s, u"no stored procedure %1"_s.arg(procName));
    try {
        QString opId, mklb;
        LimitProcedures::readArguments(args, opId, mklb);
        // data is assigned only once procedure() has returned, so a failure leaves it as it came.
        // Exceptions other than SqlFailure pass through to the caller.
        data = m_db->procedure(name, opId, mklb);
        return Ran;
    } catch (const SqlFailure &failure) {
        return failed(ProcedureFailed, procName, failure.message());
    }
}

int QvWMSService::UpdateQuery(const QString &sql)
{
    // The length is checked first, so an overlong text is neither masked for the trace nor given
    // to the database.
    if (const QString why = statementTooLong(sql); !why.isEmpty())
        return failed(UpdateFailed, u"UpdateQuery"_s, why);
    if (ServerLog::tracing())
        ServerLog::line(u"UpdateQuery: "_s + SqlTrace::masked(sql));
    if (!m_db->open())
        return NoDatabase;
    try {
        m_db->update(sql);
        return Ran;
    } catch (const SqlFailure &failure) {
        return failed(UpdateFailed, u"UpdateQuery"_s, failure.message());
    }
}

QVariant QvWMSService::SelectData(const QString &sql, const QHash<QString, QVariant> &params,
                                  QVariant &data)
{
    if (const QString why = statementTooLong(sql); !why.isEmpty())
        return failed(SelectFailed, u"SelectData"_s, why);
    if (ServerLog::tracing())
        ServerLog::line(u"SelectData: "_s + SqlTrace::masked(sql));
    if (!m_db->open())
        return NoDatabase;
    // Shared, because both the streamed data and the late result below hold on to it after this
    // method has returned.
    std::shared_ptr<ResultPacket::Stream> stream;
    try {
        stream = m_db->select(sql, params);
    } catch (const SqlFailure &failure) {
        return failed(SelectFailed, u"SelectData"_s, failure.message());
    }
    // The first piece is made here, so that a failure in it is answered as before, with the
    // data left as it was; a packet of one piece goes back whole.
    QByteArray first;
    stream->next(first);
    if (stream->failure())
        return failed(SelectFailed, u"SelectData"_s, *stream->failure());
    if (stream->ended()) {
        data = std::move(first);
        return Ran;
    }
    // next() has taken the first piece out of the stream. Without putting it back, the reader
    // would start at the second one.
    stream->pushBack(std::move(first));
    data = QVariant::fromValue(Wire::StreamedBytes{stream});
    // This must run after the stream has been read to its end, as a failure may come with a later
    // piece. It uses this service and its forced code at that time, so the service must still
    // exist and no other invoke may have cleared the code in between.
    return QVariant::fromValue(Wire::LateResult{[this, stream]() -> QVariant {
        if (stream->failure())
            return failed(SelectFailed, u"SelectData"_s, *stream->failure());
        return Ran;
    }});
}

int QvWMSService::failed(int code, const QString &context, const QString &message)
{
    // The forced code replaces the given one on failure only: a select failing with a forced 5
    // returns 5 instead of 2, while a successful one returns Ran without looking here.
    if (m_db->forced.set) {
        ServerLog::trace(u"%1: wms_result(%2)"_s.arg(context).arg(m_db->forced.code));
        return m_db->forced.code;
    }
    ServerLog::trace(u"%1 failed: %2"_s.arg(context, SqlTrace::maskedError(message)));
    return code;
}
