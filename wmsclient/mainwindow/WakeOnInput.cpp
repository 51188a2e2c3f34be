/*
 * Installs an event filter on the application object that calls a given function ahead of operator
 * input and then lets the event travel on to its receiver.
 */
#include "wmsclient/mainwindow/WakeOnInput.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

bool isOperatorInput(const QEvent &event)
{
    // Only what comes from the devices: an event a program sends itself is nobody's return.
    if (!event.spontaneous())
        return false;
    switch (event.type()) {
    case QEvent::ShortcutOverride: // before a key press that a shortcut takes
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        return true;
    default:
        return false;
    }
}

class WakeFilter final : public QObject {
public:
    WakeFilter(QObject &owner, std::function<void()> wake)
        : QObject(&owner)
        , m_wake(std::move(wake))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // One key press can pass here twice, as ShortcutOverride and as KeyPress, so wake has to
        // bear being called again. The flag keeps input delivered while wake is still running from
        // starting it a second time.
        if (!m_waking && isOperatorInput(*event)) {
            m_waking = true;
            m_wake();
            m_waking = false;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_wake;
    bool m_waking = false;
};

} // namespace

void InstallWakeOnInput(QObject &owner, std::function<void()> wake)
{
    // The filter is a child of owner and is deleted with it; Qt drops a destroyed filter from the
    // application's list by itself.
    QCoreApplication::instance()->installEventFilter(new WakeFilter(owner, std::move(wake)));
}
