#pragma once

#include <QString>
#include <QVariant>

// A reference to one automation object of the message client: the unique bus name of the
// process that created it and its object path. Empty until created.
class QvMessageRef final {
public:
    // Creates an object through the factory; starting the message client by bus activation
    // when it does not run. An empty reference when that fails.
    static QvMessageRef create();
    // Creates an object in the process that owns the unique bus name owner; never starts
    // one. An empty reference when that process is gone.
    static QvMessageRef createAt(const QString &owner);

    bool isEmpty() const { return m_service.isEmpty(); }
    const QString &service() const { return m_service; }
    const QString &path() const { return m_path; }

    // False when the call failed; *result and *mcHandle are then untouched.
    bool AddHwnd(qint32 handle, uchar *result, QVariant *mcHandle) const;
    bool FreeHwnd(qint32 handle) const;
    void Release() const;

    void clear() { *this = QvMessageRef{}; }

private:
    static QvMessageRef createObject(const QString &service, bool startOnDemand);

    QString m_service;
    QString m_path;
};
