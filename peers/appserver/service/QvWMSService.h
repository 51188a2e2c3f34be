#pragma once

#include "peers/appserver/backend/Database.h"
#include "rpc/RpcServer.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>

// The application server object "QvWMSServer.QvWMSService": one per client connection,
// each with its own database link (Database), opened at the first call that needs it.
class QvWMSService final : public RemoteObject {
public:
    static const QString serverName;
    static const QString guid;

    explicit QvWMSService(std::unique_ptr<Database> database);

    QVariant invoke(const QString &method, QVariantList &args) override;

    // Result codes of the server link.
    enum Code { Ran = 0, NoDatabase = 1, SelectFailed = 2, UpdateFailed = 3, ProcedureFailed = 8 };

private:
    int Open_SP(const QString &procName, const QVariant &names, const QVariant &values,
                QVariant &data);
    int UpdateQuery(const QString &sql);
    // A large result streams: the data becomes its pieces and the code is known at their end.
    // SelectDataBound: the same with the statement's :name parameters bound to values.
    QVariant SelectData(const QString &sql, const QHash<QString, QVariant> &params, QVariant &data);

    // The code a failed statement ends with: its own, or the one wms_result() chose.
    int failed(int code, const QString &context, const QString &message);

    std::unique_ptr<Database> m_db;
};
