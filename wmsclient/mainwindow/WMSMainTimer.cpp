// The idle timer: closes the server link after five idle minutes and reopens it on the first
// input or the first tick the operator is back.
#include "wmsclient/mainwindow/WMSMain.h"

#include "platform/Errors.h"
#include "platform/idle/IdleSource.h"
#include "wmsclient/mainwindow/IdleStateTexts.h"
#include "wmsclient/mainwindow/StatusPanels.h"
#include "wmsclient/serverlink/WMSDMServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTimer>

using namespace Qt::StringLiterals;

quint16 IdleSeconds = 0;

namespace {

TSocketConnection *serverLink()
{
    TWMSDMSERVER *module = TWMSDMSERVER::find();
    return module ? module->SocketServer : nullptr;
}

// Lets the connection settle while the interface keeps painting.
void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Stops the timer for the whole of a tick or a wake, which may process messages and must not
// start a tick inside it, and starts it again at the end.
[[nodiscard]] auto holdTimer(QTimer &timer, bool &inTick)
{
    timer.stop();
    inTick = true;
    return qScopeGuard([&timer, &inTick] {
        inTick = false;
        timer.start();
    });
}

} // namespace

void TWMSMainFrm::Timer1Timer()
{
    const auto held = holdTimer(*Timer1, m_inTick);

    const IdleSource &idle = IdleSource::current();
    if (idle.applicationActive())
        IdleSeconds = quint16(idle.idleMs() / 1000u); // 16 bits: counts modulo 65536
    else
        ++IdleSeconds;
    stat1->setPanelText(10, IdleStateText::idle(IdleSeconds));

    TSocketConnection *link = serverLink();
    if (IdleSeconds < IdleStateText::limitSeconds) {
        if (link && !link->Connected())
            Reconnect(*link, true);
        return;
    }
    stat1->setPanelText(10, IdleStateText::disconnecting());
    if (link && link->Connected())
        link->SetConnected(false);
    stat1->setPanelText(10, IdleStateText::disconnected());
}

void TWMSMainFrm::Reconnect(TSocketConnection &link, bool settle)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto cursorBack = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    stat1->setPanelText(10, IdleStateText::connecting());
    // A failed attempt says nothing; the next tick tries again.
    try {
        link.SetConnected(true);
        if (settle) {
            waitMs(50);
            QCoreApplication::processEvents();
        }
    } catch (...) {
    }
}

void TWMSMainFrm::WakeFromIdle()
{
    // Inside a tick the tick looks after the link.
    if (m_inTick || IdleSeconds < IdleStateText::limitSeconds)
        return;
    // This input ends the idle state; the next tick measures it again.
    IdleSeconds = 0;
    TSocketConnection *link = serverLink();
    if (!link || link->Connected())
        return;
    const auto held = holdTimer(*Timer1, m_inTick);
    // No messages processed here: the input that woke us is handled next, in its order.
    Reconnect(*link, false);
}

void TWMSMainFrm::ApplicationEvents1Exception(const std::exception &error)
{
    // Every other error that reaches the top level is dropped without a message.
    if (!dynamic_cast<const ESocketConnectionError *>(&error)
        && !dynamic_cast<const EInterpreterError *>(&error))
        return;
    Timer1->stop();
    try {
        if (TSocketConnection *link = serverLink())
            link->SetConnected(false);
    } catch (...) {
    }
    // Inside a tick the tick restarts the timer when it ends.
    if (!m_inTick)
        Timer1->start();
}
