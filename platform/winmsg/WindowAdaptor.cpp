/*
 * Passes a bus call on to the window's deliver(), whose return value becomes the D-Bus reply.
 */
#include "platform/winmsg/WindowAdaptor.h"

#include "platform/winmsg/MessageWindow.h"

WindowAdaptor::WindowAdaptor(MessageWindow *window)
    : QObject(window)
    , m_window(window)
{
}

qlonglong WindowAdaptor::SendMessage(uint msg, qlonglong wParam, qlonglong lParam)
{
    return m_window->deliver(msg, wParam, lParam);
}
