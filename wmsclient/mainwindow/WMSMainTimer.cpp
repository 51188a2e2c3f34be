// The idle timer: closes the server link after five idle minutes and reopens it on the first
// tick the operator is back.
#include "wmsclient/mainwindow/WMSMain.h"

#include "platform/Errors.h"
#include "platform/idle/IdleSource.h"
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

constexpr quint16 kIdleLimitSeconds = 300;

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
    stat1->setPanelText(10, u"当前系统已经空闲   %1   秒  "_s.arg(IdleSeconds));

    TSocketConnection *link = serverLink();
    if (IdleSeconds < kIdleLimitSeconds) {
        if (!link || link->Connected())
            return;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const auto cursorBack = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        stat1->setPanelText(10, u"系统正在尝试与服务器连接...."_s);
        // A failed attempt says nothing; the next tick tries again.
        try {
            link->SetConnected(true);
            waitMs(50);
            QCoreApplication::processEvents();
        } catch (...) {
        }
        return;
    }
    stat1->setPanelText(10, u"系统正在自动与服务器断开.."_s);
    if (link && link->Connected())
        link->SetConnected(false);
    stat1->setPanelText(10, u"当前系统已经与服务器断开..."_s);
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
