/*
 * Sends a session-bus call asynchronously and spins a local event loop until the reply or a guard
 * timer ends it; handlers run meanwhile may call again, and the outer call then returns only after
 * the inner one.
 */
#include "wmsclient/msglink/BusCall.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QTimer>

namespace BusCall {

namespace {
int g_pending = 0;
}

QDBusMessage call(const QDBusMessage &message, int timeoutMs)
{
    QDBusPendingCall reply = QDBusConnection::sessionBus().asyncCall(message, timeoutMs);
    if (!reply.isFinished()) {
        ++g_pending;
        QEventLoop loop;
        QDBusPendingCallWatcher watcher(reply);
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        // The bus ends the call after timeoutMs; this only guards against a lost answer.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        // With the default 25000 ms the guard fires after 26000 ms, so the bus's own time-out
        // normally comes first.
        guard.start(timeoutMs + 1000);
        if (!reply.isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        --g_pending;
    }
    if (!reply.isFinished())
        return QDBusMessage::createError(QDBusError::Timeout, QString());
    return reply.reply();
}

int pending()
{
    return g_pending;
}

} // namespace BusCall
