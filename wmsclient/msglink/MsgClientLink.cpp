/*
 * Creates or drops the automation object and adds or removes the window handle on it.
 */
#include "wmsclient/msglink/MsgClientLink.h"

#include "wmsclient/msglink/ProcessCheck.h"

void RegisterMsgClient(TMsgClientLink &link, qint32 windowHandle)
{
    if (link.MsgObj.isEmpty()) {
        link.MsgObj = QvMessageRef::create();
        if (link.MsgObj.isEmpty())
            return;
    }
    link.ClientWndVar.clear();
    // Starts as a failure, so only a 0 sent by the client accepts the handle.
    uchar result = 1;
    if (link.MsgObj.AddHwnd(windowHandle, &result, &link.ClientWndVar) && result == 0)
        link.ClientWnd = link.ClientWndVar.toInt();
}

void UnregisterMsgClient(TMsgClientLink &link, qint32 windowHandle)
{
    if (!IsMsgClientRunning() || link.MsgObj.isEmpty())
        return;
    // Goes first, since it is called on the object released next.
    link.MsgObj.FreeHwnd(windowHandle);
    link.MsgObj.Release();
    link.MsgObj.clear();
}
