// The data module as module forms see it: the remote calls with every error caught, since
// nothing may unwind into a module library.
#include "wmsclient/serverlink/WMSDMServer.h"

#include "data/DataSet.h"
#include "platform/Errors.h"
#include "platform/StringRules.h"
#include "wmsclient/serverlink/RemoteCalls.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int CallFailed = -1;

// Runs one remote call; an error becomes the result -1 with its text.
template <typename Call> int linkCall(QString &error, Call call)
{
    error.clear();
    try {
        const int code = call();
        if (code != 0)
            error = ::ResultMessage(code);
        return code;
    } catch (const std::exception &e) {
        error = ErrorText(e);
    } catch (...) {
        error = u"远程调用发生未知错误！"_s;
    }
    return CallFailed;
}

} // namespace

namespace {

WmsRows rowsOf(const TDataSet &result)
{
    WmsRows taken;
    for (const FieldDef &field : result.Fields())
        taken.fields.append(field.name);
    taken.rows = result.Rows();
    return taken;
}

} // namespace

int TWMSDMSERVER::SelectRows(const QString &sql, WmsRows &rows, QString &error)
{
    return linkCall(error, [&] {
        TDataSet result;
        const int code = RemoteSelectData(result, sql);
        if (code == 0)
            rows = rowsOf(result);
        return code;
    });
}

int TWMSDMSERVER::SelectRowsBound(const QString &sql, const QList<WmsParam> &params, WmsRows &rows,
                                  QString &error)
{
    return linkCall(error, [&] {
        QList<TSP_Param> named;
        for (const WmsParam &param : params)
            named.append({param.name, param.value});
        TDataSet result;
        const int code = RemoteSelectDataBound(result, sql, named);
        if (code == 0)
            rows = rowsOf(result);
        return code;
    });
}

int TWMSDMSERVER::UpdateQuery(const QString &sql, QString &error)
{
    return linkCall(error, [&] { return RemoteUpdateQuery(sql); });
}

QString TWMSDMSERVER::ResultMessage(int code) const
{
    return ::ResultMessage(code);
}

QString TWMSDMSERVER::QuotedStr(const QString &value) const
{
    return ::QuotedStr(value);
}
