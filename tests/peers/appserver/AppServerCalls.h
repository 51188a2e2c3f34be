#pragma once

#include "data/DataPacket.h"
#include "rpc/SocketConnection.h"

#include <memory>

// Calls on the real wms-appserver over the socket link, as the shell makes them.

struct Answer {
    // No test expects -1000, so an Answer that was not filled in fails its comparison.
    int code = -1000;
    QVariant data;

    DecodedPacket packet() const { return DataPacket::decode(data.toByteArray()); }
};

inline std::unique_ptr<TSocketConnection>
connectTo(int port, const QString &serverName = QStringLiteral("QvWMSServer.QvWMSService"),
          const QString &guid = QStringLiteral("{383E558D-664F-8514-20FD-E46BD1ED997B}"))
{
    auto link = std::make_unique<TSocketConnection>();
    link->Address = QStringLiteral("127.0.0.1");
    link->Port = port;
    link->ServerName = serverName;
    link->ServerGUID = guid;
    link->Open();
    return link;
}

inline Answer selectData(TSocketConnection &link, const QString &sql)
{
    // Call writes the packet into the empty second element.
    QVariantList args{sql, QVariant()};
    const int code = int(link.Call(QStringLiteral("SelectData"), args).toLongLong());
    return {code, args.value(1)};
}

// SelectDataBound: the statement's :name parameters bound to the values, both arrays with the
// trailing empty element.
inline Answer selectBound(TSocketConnection &link, const QString &sql, QVariantList names,
                          QVariantList values)
{
    names.append(QVariant());
    values.append(QVariant());
    QVariantList args{sql, names, values, QVariant()};
    const int code = int(link.Call(QStringLiteral("SelectDataBound"), args).toLongLong());
    return {code, args.value(3)};
}

inline int updateQuery(TSocketConnection &link, const QString &sql)
{
    QVariantList args{sql};
    return int(link.Call(QStringLiteral("UpdateQuery"), args).toLongLong());
}
