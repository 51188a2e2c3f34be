#include "platform/winmsg/MessageWindow.h"

#include "platform/Guarded.h"
#include "platform/winmsg/WindowAdaptor.h"
#include "platform/winmsg/WindowNames.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QHash>
#include <QMutex>

using namespace Qt::StringLiterals;

namespace {

struct Registry {
    QMutex mutex;
    QHash<qint32, MessageWindow *> windows;
    int lastCounter = 0;
};

Registry &registry()
{
    static Registry r;
    return r;
}

constexpr int CounterBits = 8;
constexpr int CounterLimit = 1 << CounterBits;

// The next counter after the last one handed out that no live window uses, so that a
// handle freed just now is not at once handed to another window.
qint32 allocateHandle(MessageWindow *window)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    const qint32 base = qint32(QCoreApplication::applicationPid() << CounterBits);
    for (int step = 1; step < CounterLimit; ++step) {
        const int counter = (r.lastCounter + step - 1) % (CounterLimit - 1) + 1;
        const qint32 handle = base | counter;
        if (!r.windows.contains(handle)) {
            r.windows.insert(handle, window);
            r.lastCounter = counter;
            return handle;
        }
    }
    return 0;
}

} // namespace

MessageWindow::MessageWindow(Handler handler, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_handle(allocateHandle(this))
{
    if (m_handle != 0)
        m_published = publish();
}

MessageWindow::~MessageWindow()
{
    if (m_handle != 0) {
        Registry &r = registry();
        QMutexLocker lock(&r.mutex);
        r.windows.remove(m_handle);
    }
    // Leaving the bus drops the name: from now on senders see a dead window.
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

bool MessageWindow::publish()
{
    // One connection per window, since a bus name belongs to a connection and all of a
    // connection's names share the one object at "/".
    m_connectionName = u"wms-window-"_s + QString::number(m_handle);
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
    if (!bus.isConnected())
        return false;
    auto *adaptor = new WindowAdaptor(this);
    if (!bus.registerObject(QString::fromLatin1(WinMsg::WindowPath), adaptor,
                            QDBusConnection::ExportAllSlots))
        return false;
    const auto reply = bus.interface()->registerService(
        WinMsg::busNameFor(m_handle), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

qint64 MessageWindow::deliver(quint32 msg, qint64 wParam, qint64 lParam)
{
    qint64 result = 0;
    if (m_handler)
        runGuarded([&] { result = m_handler(msg, wParam, lParam); });
    return result;
}

MessageWindow *MessageWindow::find(qint32 handle)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    return r.windows.value(handle, nullptr);
}
