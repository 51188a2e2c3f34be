#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QHash>
#include <QObject>

class QDBusServiceWatcher;
class TQvMessage;
class TQvMessageClinetFrm;

// The class object of the automation object: owns the message client's bus name, hands out
// one TQvMessage per CreateObject and counts the live ones. An object lives until Release
// or until the connection that created it leaves the bus.
class TQvMessageFactory final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.orvalt.QvMessageFactory")
public:
    TQvMessageFactory(TQvMessageClinetFrm *form, QDBusConnection bus, QObject *parent = nullptr);
    ~TQvMessageFactory() override;

    // Exports the factory and takes the service name; false when either fails.
    bool registerClassObject();
    int objectCount() const { return int(m_objects.size()); }
    TQvMessageClinetFrm *form() const { return m_form; }
    void release(TQvMessage *object);
    // Before the user ends the program: true when no object lives, else the user's answer
    // to the warning that client programs may fail (No is the default).
    bool confirmClose() const;
    // Returns once every reply sent so far has reached the bus (before the process ends).
    void flush();

public Q_SLOTS:
    QDBusObjectPath CreateObject();

Q_SIGNALS:
    // The count of live objects has dropped to zero.
    void lastReleased();
    // The session bus has gone: no window can be reached and none can register any more.
    void busLost();

private Q_SLOTS:
    // Not exported: only public slots are.
    void connectionLost();

private:
    void creatorLeft(const QString &creator);

    TQvMessageClinetFrm *m_form;
    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher;
    QHash<QString, TQvMessage *> m_objects; // by object path
    quint64 m_nextId = 1;
};
