/*
 * Looks the handle up among this process's own windows first and falls back to a blocking bus
 * call. Both paths hand the handler's value back through *result, written only on success;
 * timeoutMs bounds the bus path alone.
 */
#include "platform/winmsg/SendMessage.h"

#include "platform/winmsg/MessageWindow.h"
#include "platform/winmsg/WindowNames.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QPointer>
#include <QThread>

using namespace Qt::StringLiterals;

namespace WinMsg {

namespace {

bool sendLocal(MessageWindow *window, quint32 msg, qint64 wParam, qint64 lParam, qint64 *result)
{
    qint64 value = 0;
    // A blocking queued call to the caller's own thread would deadlock, so that case runs
    // directly. Otherwise the caller sleeps until the window's thread has run the lambda, which
    // keeps its references to this stack frame valid.
    if (window->thread() == QThread::currentThread()) {
        value = window->deliver(msg, wParam, lParam);
    } else {
        QPointer<MessageWindow> guard(window);
        const bool ok = QMetaObject::invokeMethod(
            window, [&] { value = guard ? guard->deliver(msg, wParam, lParam) : 0; },
            Qt::BlockingQueuedConnection);
        if (!ok)
            return false;
    }
    if (result)
        *result = value;
    return true;
}

} // namespace

bool SendMessage(qint32 handle, quint32 msg, qint64 wParam, qint64 lParam, qint64 *result,
                 int timeoutMs)
{
    if (handle <= 0)
        return false;
    if (MessageWindow *local = MessageWindow::find(handle))
        return sendLocal(local, msg, wParam, lParam, result);

    // Process 1000 with counter 3 has handle 1000 * 256 + 3 = 256003, reached as
    // org.orvalt.Window.h256003.
    QDBusMessage call =
        QDBusMessage::createMethodCall(busNameFor(handle), QString::fromLatin1(WindowPath),
                                       QString::fromLatin1(WindowInterface), u"SendMessage"_s);
    // A window is never started on demand: a name without owner is a dead window.
    call.setAutoStartService(false);
    call << uint(msg) << qlonglong(wParam) << qlonglong(lParam);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    if (result)
        *result = reply.arguments().constFirst().toLongLong();
    return true;
}

} // namespace WinMsg
