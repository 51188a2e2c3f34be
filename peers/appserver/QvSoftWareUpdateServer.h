#pragma once

#include "rpc/RpcServer.h"

#include <QString>

// The update server object "QvSUService.QvSoftWareUpdateServer", on the same port as the
// application server. It offers one release (none by default): CheckUpdateStatus answers
// true when the client's installed release is another one.
class QvSoftWareUpdateServer final : public RemoteObject {
public:
    static const QString serverName;
    static const QString guid;

    explicit QvSoftWareUpdateServer(QString offeredVersion);

    QVariant invoke(const QString &method, QVariantList &args) override;

private:
    bool CheckUpdateStatus(const QString &version, const QString &customerId,
                           const QString &softTypeCode) const;

    QString m_offered;
};
