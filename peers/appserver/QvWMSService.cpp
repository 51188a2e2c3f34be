/*
 * Serves the remote calls that run procedures, updates and selects on one SQLite database. A call
 * enters through invoke, which checks its arguments and passes it to its method; the method opens
 * the database if needed, runs the SQL and answers with a code. Malformed calls raise an
 * Exception, while SQL failures become codes through failed. Statements are cached under the
 * client's SQL text, and m_forced carries a code set by the SQL itself from the registered
 * functions to failed.
 */
#include "peers/appserver/QvWMSService.h"

#include "peers/appserver/LimitProcedures.h"
#include "peers/appserver/ResultPacket.h"
#include "peers/appserver/ServerLog.h"
#include "peers/appserver/SqlDialect.h"
#include "peers/appserver/SqlTrace.h"
#include "platform/Errors.h"

#include <QHash>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

const QString QvWMSService::serverName = u"QvWMSServer.QvWMSService"_s;
const QString QvWMSService::guid = u"{383E558D-664F-8514-20FD-E46BD1ED997B}"_s;

namespace {

// Must run before the arguments are touched, as textArg and invoke index the list without a bounds
// check.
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

// The N+1 arrays of Open_SP: names matched without regard to case; elements with an
// empty name (the trailing one) carry nothing.
QHash<QString, QVariant> namedArgs(const QVariant &names, const QVariant &values)
{
    // Checked here because toList would turn another type into an empty list, and the arguments
    // would seem to be missing.
    if (names.typeId() != QMetaType::QVariantList || values.typeId() != QMetaType::QVariantList)
        throw Exception(u"the argument names and values of Open_SP must be arrays"_s);
    const QVariantList nameList = names.toList();
    const QVariantList valueList = values.toList();
    QHash<QString, QVariant> args;
    for (qsizetype i = 0; i < nameList.size(); ++i) {
        const QString name = nameList[i].toString().toLower();
        // The first of two equal names wins. A name without a value at its index gets an invalid
        // QVariant from value(i).
        if (!name.isEmpty() && !args.contains(name))
            args.insert(name, valueList.value(i));
    }
    return args;
}

} // namespace

// Only keeps the path; the file is opened by the first call that needs it.
QvWMSService::QvWMSService(QString databasePath) : m_path(std::move(databasePath)) {}

QVariant QvWMSService::invoke(const QString &method, QVariantList &args)
{
    // A code forced during an earlier call must not replace the result of this one.
    m_forced = {};
    // Automation looks methods up without regard to case.
    if (method.compare(u"Open_SP"_s, Qt::CaseInsensitive) == 0) {
        requireArgs(method, args, 4);
        // The last argument is passed by reference: Open_SP puts the packet there, so it travels
        // back to the caller in args.
        return Open_SP(textArg(method, args, 0), args[1], args[2], args[3]);
    }
    if (method.compare(u"UpdateQuery"_s, Qt::CaseInsensitive) == 0) {
        requireArgs(method, args, 1);
        return UpdateQuery(textArg(method, args, 0));
    }
    if (method.compare(u"SelectData"_s, Qt::CaseInsensitive) == 0) {
        requireArgs(method, args, 2);
        return SelectData(textArg(method, args, 0), args[1]);
    }
    throw Exception(u"%1 has no method %2"_s.arg(serverName, method));
}

int QvWMSService::Open_SP(const QString &procName, const QVariant &names, const QVariant &values,
                          QVariant &data)
{
    const QHash<QString, QVariant> args = namedArgs(names, values);
    // Only the argument names are logged, not their values.
    if (ServerLog::tracing())
        ServerLog::line(u"Open_SP %1 (%2)"_s.arg(procName, args.keys().join(u", "_s)));
    if (!openDatabase())
        return NoDatabase;
    if (!LimitProcedures::exists(procName))
        return failed(ProcedureFailed, u"Open_SP"_s, u"no stored procedure %1"_s.arg(procName));
    try {
        // data is assigned only when run returns, so a failure leaves the caller's argument as it
        // was.
        data = LimitProcedures::run(m_db.handle(), procName, args);
        return Ran;
    } catch (const SqlFailure &failure) {
        return failed(ProcedureFailed, procName, failure.message());
    }
}

int QvWMSService::UpdateQuery(const QString &sql)
{
    if (ServerLog::tracing())
        ServerLog::line(u"UpdateQuery: "_s + SqlTrace::masked(sql));
    if (!openDatabase())
        return NoDatabase;
    try {
        // Taking the statement removes it from the cache while it runs; an empty one means the
        // text is not cached. Only texts that made a single statement are kept, so a hit needs no
        // transaction.
        SqlStatement cached = m_statements.take(sql);
        if (cached.get()) {
            // Gives the statement back on success and on failure alike, as the guard also runs
            // when step throws.
            const auto giveBack = qScopeGuard([&] { m_statements.give(sql, std::move(cached)); });
            // Stepping to the end completes the statement; rows it may return are dropped.
            while (cached.step()) {
            }
            return Ran;
        }
    } catch (const SqlFailure &failure) {
        return failed(UpdateFailed, u"UpdateQuery"_s, failure.message());
    }

    const QStringList statements = SqlDialect::translate(sql);
    if (statements.isEmpty())
        return failed(UpdateFailed, u"UpdateQuery"_s, u"no statement"_s);
    // A batch runs whole or not at all; a single statement is kept for the next time.
    const bool batch = statements.size() > 1;
    try {
        if (batch)
            m_db.exec("begin");
        for (const QString &text : statements) {
            SqlStatement statement(m_db.handle(), text.toUtf8());
            const auto keep = qScopeGuard([&] {
                // Kept under the client's text, not the translated one, so that the next call
                // finds it without translating again.
                if (!batch)
                    m_statements.give(sql, std::move(statement));
            });
            while (statement.step()) {
            }
        }
        if (batch)
            m_db.exec("commit");
        return Ran;
    } catch (const SqlFailure &failure) {
        // SQLite ends the transaction itself on some errors, and there is none if begin failed.
        // Autocommit is on in both cases, and a rollback would then only fail.
        if (batch && !sqlite3_get_autocommit(m_db.handle()))
            sqlite3_exec(m_db.handle(), "rollback", nullptr, nullptr, nullptr);
        return failed(UpdateFailed, u"UpdateQuery"_s, failure.message());
    }
}

QVariant QvWMSService::SelectData(const QString &sql, QVariant &data)
{
    if (ServerLog::tracing())
        ServerLog::line(u"SelectData: "_s + SqlTrace::masked(sql));
    if (!openDatabase())
        return NoDatabase;
    // Shared because the statement must outlive this call when the rows are streamed, and because
    // a std::function callback has to be copyable.
    std::shared_ptr<SqlStatement> statement;
    try {
        statement = std::make_shared<SqlStatement>(m_statements.take(sql));
        if (!statement->get()) {
            const QStringList statements = SqlDialect::translate(sql);
            if (statements.size() != 1)
                return failed(SelectFailed, u"SelectData"_s, u"a select is exactly one statement"_s);
            *statement = SqlStatement(m_db.handle(), statements.first().toUtf8());
        }
    } catch (const SqlFailure &failure) {
        return failed(SelectFailed, u"SelectData"_s, failure.message());
    }
    // A select never changes the database, whatever text it was given.
    if (sqlite3_column_count(statement->get()) == 0 || !sqlite3_stmt_readonly(statement->get())) {
        m_statements.give(sql, std::move(*statement));
        return failed(SelectFailed, u"SelectData"_s, u"not a select"_s);
    }
    // The statement goes back to the cache once its rows are sent, whichever way that ends.
    auto stream = std::make_shared<ResultPacket::Stream>(statement->get(), [this, sql, statement] {
        // Runs from the stream's destructor, so the statement stays out of the cache until data
        // and the late result have both let go of the stream.
        m_statements.give(sql, std::move(*statement));
    });
    // The first piece is made here, so that a failure in it is answered as before, with the
    // data left as it was; a packet of one piece goes back whole.
    QByteArray first;
    stream->next(first);
    if (stream->failure())
        return failed(SelectFailed, u"SelectData"_s, *stream->failure());
    // True only if the closing byte fitted in the first piece. A last row that just fills the
    // piece leaves ended false, and the packet is streamed with a second piece holding only that
    // byte.
    if (stream->ended()) {
        data = std::move(first);
        return Ran;
    }
    // Puts the piece back so that whoever reads the stream gets it first.
    stream->pushBack(std::move(first));
    data = QVariant::fromValue(Wire::StreamedBytes{stream});
    // The code cannot be known yet, as a later row may still fail. The callable looks at the
    // stream when it is called, so it has to be called after the last piece was read.
    return QVariant::fromValue(Wire::LateResult{[this, stream]() -> QVariant {
        if (stream->failure())
            return failed(SelectFailed, u"SelectData"_s, *stream->failure());
        return Ran;
    }});
}

// Opens on first use and keeps the connection. After a failure nothing is remembered, so the next
// call tries again.
bool QvWMSService::openDatabase()
{
    if (m_db.isOpen())
        return true;
    QString why;
    if (!m_db.open(m_path, false, &why)) {
        ServerLog::line(u"cannot open the database %1: %2"_s.arg(m_path, why));
        return false;
    }
    // The functions get the address of m_forced, so this object must stay in place while the
    // connection is open.
    registerServerFunctions(m_db.handle(), &m_forced);
    // Reads come straight from the mapped file instead of a copy per page; the mapping is
    // bounded, as its pages count as the server's memory whatever the size of the database.
    sqlite3_exec(m_db.handle(), "pragma mmap_size = 33554432", nullptr, nullptr, nullptr);
    return true;
}

// Picks the code for a failed call: one set through wms_result during the call goes before the
// general code, and the message goes only to the trace.
int QvWMSService::failed(int code, const QString &context, const QString &message)
{
    if (m_forced.set) {
        ServerLog::trace(u"%1: wms_result(%2)"_s.arg(context).arg(m_forced.code));
        return m_forced.code;
    }
    ServerLog::trace(u"%1 failed: %2"_s.arg(context, SqlTrace::maskedError(message)));
    return code;
}
