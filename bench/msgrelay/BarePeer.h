#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <functional>

// A D-Bus object written for the bench and nothing else: every method call it gets is
// answered at once with the call's own arguments, after `seen` ran (in the bus
// connection's thread). It stands at both ends the relay is measured against, so that no
// code of the relay or of its windows is on the baseline's path.
class BarePeer final : public QDBusVirtualObject {
public:
    explicit BarePeer(std::function<void()> seen = {})
        : m_seen(std::move(seen))
    {
    }
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        if (m_seen)
            m_seen();
        // SendMessage answers a number; Echo its argument.
        const QVariantList arguments = message.arguments();
        connection.send(message.createReply(
            arguments.size() == 3 ? QVariantList{qlonglong(0)} : arguments));
        return true;
    }

private:
    std::function<void()> m_seen;
};
