#pragma once

#include "wmsclient/msglink/QvMessageRef.h"

#include <QVariant>

// The main window's link to the message client: the automation object, the answer of
// AddHwnd and the message client's window handle taken from it (kept, not used).
struct TMsgClientLink {
    QvMessageRef MsgObj;
    QVariant ClientWndVar;
    qint32 ClientWnd = 0;
};

// Creates the object when there is none (which starts the message client on demand) and
// registers the window with it. Any failure leaves the link as it was, silently: the shell
// then works on without notifications.
void RegisterMsgClient(TMsgClientLink &link, qint32 windowHandle);

// Takes the window off the message client's list and releases the object, so that a client
// started on demand can end. Nothing when the client does not run or there is no object.
void UnregisterMsgClient(TMsgClientLink &link, qint32 windowHandle);
