#include "wmsclient/access/MyThread.h"

#include "platform/Guarded.h"
#include "wmsclient/access/DMLimitList.h"
#include "wmsclient/session/Session.h"

MyThread::MyThread(TDataSet *functionList, const QString &operatorNo, TDataSet *detailList)
    : m_functionList(functionList)
    , m_operatorNo(operatorNo)
    , m_detailList(detailList)
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    start();
}

void MyThread::run()
{
    // This object belongs to the main thread, so the call runs there; only Qt's own event
    // touches memory on both sides.
    QMetaObject::invokeMethod(this, "reloadLists", Qt::BlockingQueuedConnection);
}

void MyThread::reloadLists()
{
    // The module went away with the program's end: nothing left to refresh.
    if (!m_functionList || !m_detailList)
        return;
    runGuarded([this] { ReloadLimitLists(m_operatorNo, false); });
}

MyThread *StartLimitListReload()
{
    if (!DMLimitList)
        return nullptr;
    return new MyThread(DMLimitList->VW_LimitList, SysInfo.OpID, DMLimitList->VW_LimitListMX);
}
