/*
 * Tells how long the operator has been idle, asking the X11 server when m_x11 exists and otherwise
 * using the tick that eventFilter records in m_lastInput.
 */
#include "platform/idle/SystemIdleSource.h"

#include "platform/idle/X11InputIdle.h"

#include <QEvent>
#include <QGuiApplication>

// m_lastInput starts at the present tick, so idle time counts from creation until a first event is
// seen.
SystemIdleSource::SystemIdleSource(QObject *parent)
    : QObject(parent)
    , m_x11(X11InputIdle::create())
    , m_lastInput(monotonicTickCount())
{
    if (!m_x11 && QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

// Defined here because unique_ptr needs the complete X11InputIdle to delete it, and the header
// only declares that class.
SystemIdleSource::~SystemIdleSource() = default;

quint32 SystemIdleSource::tickCount() const { return monotonicTickCount(); }

quint32 SystemIdleSource::lastInputTick() const
{
    quint32 idle = 0;
    // The unsigned subtraction wraps with the clock: tick 100 less 300 ms idle gives 4294967096,
    // and subtracting that from 100 yields 300 again.
    if (m_x11 && m_x11->idleMs(&idle))
        return monotonicTickCount() - idle;
    return m_lastInput;
}

quint32 SystemIdleSource::idleMs() const
{
    quint32 idle = 0;
    if (m_x11 && m_x11->idleMs(&idle))
        return idle;
    return IdleSource::idleMs();
}

bool SystemIdleSource::applicationActive() const
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

bool SystemIdleSource::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TabletPress:
    case QEvent::TouchBegin:
        m_lastInput = monotonicTickCount();
        break;
    default:
        break;
    }
    // Input is only observed; the event goes on to its receiver.
    return QObject::eventFilter(watched, event);
}
