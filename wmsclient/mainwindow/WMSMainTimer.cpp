// The idle timer: closes the server link after five idle minutes and reopens it on the first
// tick the operator is back.
#include "wmsclient/mainwindow/WMSMain.h"

#include "platform/Errors.h"
#include "platform/idle/IdleSource.h"
#include "wmsclient/mainwindow/IdleStateTexts.h"
#include "wmsclient/mainwindow/StatusPanels.h"
#include "wmsclient/startup/WMSDMServer.h"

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

} // namespace

void TWMSMainFrm::Timer1Timer()
{
    // Stopped for the whole tick: the waits below process messages and must not start a
    // second tick inside this one.
    Timer1->stop();
    m_inTick = true;
    const auto restart = qScopeGuard([this] {
        m_inTick = false;
        Timer1->start();
    });

    const IdleSource &idle = IdleSource::current();
    if (idle.applicationActive())
        IdleSeconds = quint16(idle.idleMs() / 1000u); // 16 bits: counts modulo 65536
    else
        ++IdleSeconds;
    stat1->setPanelText(10, IdleStateText::idle(IdleSeconds));

    TSocketConnection *link = serverLink();
    if (IdleSeconds < IdleStateText::limitSeconds) {
        if (!link || link->Connected())
            return;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const auto cursorBack = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        stat1->setPanelText(10, IdleStateText::connecting());
        // A failed attempt says nothing; the next tick tries again.
        try {
            link->SetConnected(true);
            waitMs(50);
            QCoreApplication::processEvents();
        } catch (...) {
        }
        return;
    }
    stat1->setPanelText(10, IdleStateText::disconnecting());
    if (link && link->Connected())
        link->SetConnected(false);
    stat1->setPanelText(10, IdleStateText::disconnected());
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
