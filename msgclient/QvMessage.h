#pragma once

#include <QDBusVariant>
#include <QObject>

class TQvMessageFactory;

// The automation object: one per CreateObject. It holds no state of its own; both methods
// work on the registration list of the message client's main window.
class TQvMessage final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.orvalt.IQvMessage")
public:
    TQvMessage(TQvMessageFactory *factory, QString path, QString creator);

    const QString &path() const { return m_path; }
    const QString &creator() const { return m_creator; }

    // The empty MChandle: a variant holding the empty text.
    static QDBusVariant emptyVariant();

public Q_SLOTS:
    // 0 registered (or already registered), 1 not registered; MChandle receives the message
    // client's window handle.
    uchar AddHwnd(int FHandle, QDBusVariant &MChandle);
    // Always 0.
    uchar FreeHwnd(int FHandle);
    void Release();

private:
    TQvMessageFactory *m_factory;
    QString m_path;
    QString m_creator;
};
