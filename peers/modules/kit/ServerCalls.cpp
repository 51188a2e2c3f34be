/*
 * Select, SelectBound and Update each fetch the shell's link through LinkOrSay, run one call on it
 * and hand the result code to succeeded, which shows a failure over the form and turns the code
 * into a bool. A false return therefore means that the error has already been passed on for
 * display, and the caller can just stop.
 */
#include "peers/modules/kit/ServerCalls.h"

#include "peers/modules/kit/FormMessages.h"
#include "sdk/ModuleForm.h"

using namespace Qt::StringLiterals;

namespace {

// Code 0 is success. For -1 the text is the one the call left in error; other codes are looked up
// through the link.
bool succeeded(QWidget *form, const IWmsServerLink &link, int code, const QString &error)
{
    if (code == 0)
        return true;
    FormMessages::ShowError(form, code == -1 ? error : link.ResultMessage(code));
    return false;
}

} // namespace

namespace ServerCalls {

IWmsServerLink *LinkOrSay(QWidget *form)
{
    IWmsServerLink *link = WmsServerLink();
    if (!link)
        FormMessages::ShowError(form, u"没有与应用服务器的连接，请在主程序中登录后再试。"_s);
    return link;
}

bool Select(QWidget *form, const QString &sql, WmsRows &rows)
{
    IWmsServerLink *link = LinkOrSay(form);
    if (!link)
        return false;
    QString error;
    const int code = link->SelectRows(sql, rows, error);
    return succeeded(form, *link, code, error);
}

bool SelectBound(QWidget *form, const QString &sql, const QList<WmsParam> &params, WmsRows &rows)
{
    IWmsServerLink *link = LinkOrSay(form);
    if (!link)
        return false;
    QString error;
    const int code = link->SelectRowsBound(sql, params, rows, error);
    return succeeded(form, *link, code, error);
}

bool Update(QWidget *form, const QString &sql)
{
    IWmsServerLink *link = LinkOrSay(form);
    if (!link)
        return false;
    QString error;
    const int code = link->UpdateQuery(sql, error);
    return succeeded(form, *link, code, error);
}

} // namespace ServerCalls
