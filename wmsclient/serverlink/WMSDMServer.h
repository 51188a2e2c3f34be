#pragma once

#include "data/DataSet.h"
#include "rpc/SocketConnection.h"
#include "sdk/ServerLink.h"

#include <QObject>

// The server-link data module (component name "WMSDMSERVER", owned by the application):
// the account sets of Data.dat and the one socket link to the application server.
// Construction reads the configuration and opens the link, reporting problems in dialogs;
// it never fails itself. Module forms reach the server through it as IWmsServerLink
// (WMSDMServerLink.cpp).
class TWMSDMSERVER final : public QObject, public IWmsServerLink {
    Q_OBJECT
    Q_INTERFACES(IWmsServerLink)
public:
    explicit TWMSDMSERVER(QObject *owner);

    TDataSet *Config_Mem;
    TSocketConnection *SocketServer;

    // The fixed identity of the application server object.
    static const QString ServerGUID;
    static const QString ServerName;

    // The module owned by the application, or nullptr when none was created yet.
    static TWMSDMSERVER *find();
    // Creates the module owned by the application unless it exists.
    static TWMSDMSERVER *ensure();

    int SelectRows(const QString &sql, WmsRows &rows, QString &error) override;
    int SelectRowsBound(const QString &sql, const QList<WmsParam> &params, WmsRows &rows,
                        QString &error) override;
    int UpdateQuery(const QString &sql, QString &error) override;
    QString ResultMessage(int code) const override;
    QString QuotedStr(const QString &value) const override;

private:
    void DataModuleCreate();
    // Points the link at the account set's address and port and connects once.
    void OpenLink(const QString &address, const QString &port);
};
