/*
 * Keeps the permission lists of the current operator in one named module and refills them from the
 * server by stored procedure. A reload finds the module, then fetches each list in turn,
 * optionally writes its cache copy, and finally emits reloaded. Each list remembers whose rows it
 * holds, which decides whether old rows survive a failed fetch.
 */
#include "wmsclient/access/DMLimitList.h"

#include "platform/AppComponents.h"
#include "platform/Errors.h"
#include "wmsclient/cache/CacheTables.h"
#include "wmsclient/serverlink/RemoteCalls.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

TDMLimitList *DMLimitList = nullptr;

namespace {
const QString componentName = u"DMLimitList"_s;

// Turns a missing module into an exception, so callers can use the reference without a null check.
TDMLimitList &requireModule()
{
    TDMLimitList *module = TDMLimitList::find();
    if (!module)
        throw Exception(u"找不到权限列表模块“DMLimitList”"_s);
    return *module;
}

void fetchList(TDataSet &list, QString &heldFor, const QString &procName, const QString &operatorNo)
{
    const QList<TSP_Param> params{{u"OPID"_s, operatorNo}, {u"MKLB"_s, u"1"_s}};
    // Nothing is reported: on failure the list keeps its rows, unless they belong to another
    // operator, who must not inherit them.
    if (RemoteOpenSP(list, procName, params) == 0) {
        // With rows held for "A", a failed fetch for "A" keeps them, while one for "B" empties the
        // list and records "B" as its holder.
        heldFor = operatorNo;
    } else if (heldFor != operatorNo && list.Active()) {
        list.EmptyDataSet();
        heldFor = operatorNo;
    }
}

void saveCopy(const TDataSet &list, const QString &fileName)
{
    // A list that was never filled has nothing to copy; the old file is better left alone
    // than replaced by another operator's rows.
    if (list.Active())
        list.SaveToFile(CacheFolder() + fileName);
}
} // namespace

TDMLimitList::TDMLimitList(QObject *owner)
    : QObject(owner)
    , VW_LimitList(new TDataSet(this, u"VW_LimitList"_s))
    , VW_LimitListMX(new TDataSet(this, u"VW_LimitListMX"_s))
    , ModuleGroup(new TDataSet(this, u"ModuleGroup"_s))
{
    setObjectName(componentName);
    DMLimitList = this;
}

TDMLimitList::~TDMLimitList()
{
    // A module created later may have taken over the global pointer; only the current holder may
    // clear it.
    if (DMLimitList == this)
        DMLimitList = nullptr;
}

TDMLimitList *TDMLimitList::find()
{
    return qobject_cast<TDMLimitList *>(findAppComponent(componentName));
}

TDMLimitList *TDMLimitList::ensure()
{
    if (TDMLimitList *module = find())
        return module;
    // The application object becomes the parent and deletes the module, so callers must not.
    return new TDMLimitList(QCoreApplication::instance());
}

void ReloadLimitLists(const QString &operatorNo, bool saveFiles)
{
    ReloadLimitLists(operatorNo, saveFiles, {});
}

void ReloadLimitLists(const QString &operatorNo, bool saveFiles,
                      const std::function<void(const QString &listName)> &beforeList)
{
    // Looked up before anything else, so a missing module raises before beforeList or a remote
    // call runs.
    TDMLimitList &module = requireModule();

    if (beforeList)
        beforeList(u"VW_LimitList"_s);
    fetchList(*module.VW_LimitList, module.VW_LimitListOperator, u"ST_GetLimitList"_s, operatorNo);
    if (saveFiles)
        saveCopy(*module.VW_LimitList, u"VW_LimitList.dat"_s);

    if (beforeList)
        beforeList(u"VW_LimitListMX"_s);
    fetchList(*module.VW_LimitListMX, module.VW_LimitListMXOperator, u"ST_GetLimitListMX"_s,
              operatorNo);
    if (saveFiles)
        saveCopy(*module.VW_LimitListMX, u"VW_LimitListmx.dat"_s); // lower-case "mx"
    // Reached even when a fetch returned a failure code, but not when a call throws; the first
    // list may then already be refreshed and its copy written.
    Q_EMIT module.reloaded();
}

TDataSet *FindLimitList()
{
    return requireModule().VW_LimitList;
}
