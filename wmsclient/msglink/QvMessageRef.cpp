/*
 * Talks to the message client's factory and objects over D-Bus. createObject asks the factory for
 * an object and keeps the answering process's unique name with the object path; the other calls
 * address exactly that pair through objectCall. AddHwnd and FreeHwnd wait in BusCall for the
 * reply, so other events can be handled before they return.
 */
#include "wmsclient/msglink/QvMessageRef.h"

#include "common/QvMessageClient_TLB.h"
#include "wmsclient/msglink/BusCall.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusVariant>

using namespace Qt::StringLiterals;

namespace {

QDBusMessage objectCall(const QvMessageRef &ref, const QString &method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        ref.service(), ref.path(), QString::fromLatin1(QVMESSAGE_DBUS_OBJECT_INTERFACE), method);
    // A unique name is never started on demand: when its process is gone, the call fails.
    call.setAutoStartService(false);
    return call;
}

// An error reply or one without arguments counts as no answer.
bool answered(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
}

} // namespace

QvMessageRef QvMessageRef::create()
{
    return createObject(QString::fromLatin1(QVMESSAGE_DBUS_SERVICE), true);
}

QvMessageRef QvMessageRef::createAt(const QString &owner)
{
    return createObject(owner, false);
}

QvMessageRef QvMessageRef::createObject(const QString &service, bool startOnDemand)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QString::fromLatin1(QVMESSAGE_DBUS_FACTORY_PATH),
        QString::fromLatin1(QVMESSAGE_DBUS_FACTORY_INTERFACE), u"CreateObject"_s);
    call.setAutoStartService(startOnDemand);
    const QDBusMessage reply = BusCall::call(call);
    QvMessageRef ref;
    if (!answered(reply) || reply.service().isEmpty())
        return ref;
    // An argument of another type gives an empty path, and with it an empty reference.
    const QString path = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    if (path.isEmpty())
        return ref;
    // The process that answered, so that a restarted client is not taken for this one.
    ref.m_service = reply.service();
    // Set together with the service, so isEmpty(), which tests only the service, covers both.
    ref.m_path = path;
    return ref;
}

bool QvMessageRef::AddHwnd(qint32 handle, uchar *result, QVariant *mcHandle) const
{
    QDBusMessage call = objectCall(*this, u"AddHwnd"_s);
    call << handle;
    const QDBusMessage reply = BusCall::call(call);
    // Needs both the result byte and the variant; the outputs are written only after this check.
    if (!answered(reply) || reply.arguments().size() < 2)
        return false;
    *result = reply.arguments().at(0).value<uchar>();
    *mcHandle = reply.arguments().at(1).value<QDBusVariant>().variant();
    return true;
}

bool QvMessageRef::FreeHwnd(qint32 handle) const
{
    QDBusMessage call = objectCall(*this, u"FreeHwnd"_s);
    call << handle;
    return answered(BusCall::call(call));
}

void QvMessageRef::Release() const
{
    // Nobody waits for the answer: the object is gone for us either way.
    QDBusMessage call = objectCall(*this, u"Release"_s);
    // send() does not wait, so no event loop runs even when a destructor calls this.
    QDBusConnection::sessionBus().send(call);
}
