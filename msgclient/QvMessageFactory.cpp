/*
 * Hands out bus objects and tracks them in m_objects. An object goes by an explicit release or
 * when its creator's connection leaves the bus; both routes end in release, which signals once the
 * table is empty. Clients can reach the factory only after registerClassObject, and flush comes
 * last, after the event loop.
 */
#include "msgclient/QvMessageFactory.h"

#include "common/QvMessageClient_TLB.h"
#include "msgclient/QvMessage.h"
#include "platform/widgets/Dialogs.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>

using namespace Qt::StringLiterals;

TQvMessageFactory::TQvMessageFactory(TQvMessageClinetFrm *form, QDBusConnection bus,
                                     QObject *parent)
    : QObject(parent)
    , m_form(form)
    , m_bus(std::move(bus))
    , m_watcher(new QDBusServiceWatcher(this))
{
    m_watcher->setConnection(m_bus);
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this,
            &TQvMessageFactory::creatorLeft);
    // Told by the bus library itself when the connection breaks.
    m_bus.connect(QString(), u"/org/freedesktop/DBus/Local"_s, u"org.freedesktop.DBus.Local"_s,
                  u"Disconnected"_s, this, SLOT(connectionLost()));
}

TQvMessageFactory::~TQvMessageFactory()
{
    for (TQvMessage *object : std::as_const(m_objects))
        m_bus.unregisterObject(object->path());
    m_bus.unregisterObject(QString::fromLatin1(QVMESSAGE_DBUS_FACTORY_PATH));
}

bool TQvMessageFactory::registerClassObject()
{
    if (!m_bus.isConnected())
        return false;
    // Exported before the name is taken: a client may call as soon as the name appears, and would
    // otherwise find no object at the path.
    if (!m_bus.registerObject(QString::fromLatin1(QVMESSAGE_DBUS_FACTORY_PATH), this,
                              QDBusConnection::ExportAllSlots))
        return false;
    const auto reply = m_bus.interface()->registerService(
        QString::fromLatin1(QVMESSAGE_DBUS_SERVICE), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

QDBusObjectPath TQvMessageFactory::CreateObject()
{
    // Outside a bus call there is no sender; the empty creator then means no watch, and the object
    // stays until it is released.
    const QString creator = calledFromDBus() ? message().service() : QString();
    const QString path =
        QString::fromLatin1(QVMESSAGE_DBUS_FACTORY_PATH) + u'/' + QString::number(m_nextId++);
    auto *object = new TQvMessage(this, path, creator);
    m_objects.insert(path, object);
    m_bus.registerObject(path, object, QDBusConnection::ExportAllSlots);
    if (!creator.isEmpty()) {
        m_watcher->addWatchedService(creator);
        // The creator may have left before the watch was in place.
        if (!m_bus.interface()->isServiceRegistered(creator).value())
            creatorLeft(creator);
    }
    return QDBusObjectPath(path);
}

void TQvMessageFactory::release(TQvMessage *object)
{
    // A second release of the same object finds no entry and stops here, so lastReleased is not
    // emitted twice for it.
    if (!m_objects.remove(object->path()))
        return;
    m_bus.unregisterObject(object->path());
    // Deferred, since the release may come from a call on this very object.
    object->deleteLater();
    if (m_objects.isEmpty())
        Q_EMIT lastReleased();
}

bool TQvMessageFactory::confirmClose() const
{
    if (m_objects.isEmpty())
        return true;
    return Dialogs::MessageDlg(
               u"仍有客户端程序在使用本程序的对象，现在退出可能导致这些程序出错。\n确定要退出吗？"_s,
               DlgType::Warning, DlgButtons::YesNo, mrNo) == mrYes;
}

void TQvMessageFactory::creatorLeft(const QString &creator)
{
    m_watcher->removeWatchedService(creator);
    // A copy of the table, because release removes entries during the loop. With objects 1 and 2
    // from the creator that left and 3 from another, 3 stays and lastReleased is not emitted.
    const QList<TQvMessage *> objects = m_objects.values();
    for (TQvMessage *object : objects) {
        if (object->creator() == creator)
            release(object);
    }
}

void TQvMessageFactory::connectionLost()
{
    Q_EMIT busLost();
}

// Blocks until the bus answers; the answer's content is ignored, and a broken connection skips the
// wait.
void TQvMessageFactory::flush()
{
    // The bus handles a connection's messages in order: its answer to this call means the
    // replies before it have been delivered.
    if (m_bus.isConnected())
        m_bus.interface()->call(u"GetId"_s);
}
