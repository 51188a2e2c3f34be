#include "wmsclient/serverlink/RemoteCalls.h"

#include "data/DataPacket.h"
#include "data/DataSet.h"
#include "data/PacketParser.h"
#include "platform/Errors.h"
#include "platform/StringRules.h"
#include "wmsclient/serverlink/WMSDMServer.h"

#include <QCoreApplication>
#include <QPointer>

#include <cmath>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The link of the application's data module; offline when there is none or it is closed.
TSocketConnection *connectedLink()
{
    auto *module = TWMSDMSERVER::find();
    if (!module || !module->SocketServer->Connected())
        throw Exception(u"系统处于离线状态，稍后系统将进行连接..."_s);
    return module->SocketServer;
}

// The result code as a signed 32-bit integer; anything that is not a number is a failure.
int resultCode(const QVariant &result)
{
    bool ok = false;
    qint64 value = 0;
    switch (result.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        value = result.toLongLong(&ok);
        break;
    case QMetaType::Double: {
        const double d = result.toDouble();
        ok = std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 4294967296.0;
        value = ok ? qint64(d) : 0;
        break;
    }
    case QMetaType::QString: {
        int parsed = 0;
        ok = TryStrToInt(result.toString(), parsed);
        value = parsed;
        break;
    }
    default:
        break;
    }
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw EInterpreterError(u"结果不是有效的结果代码"_s);
    return int(value);
}

// Steps of a call after the offline check: any failure closes the link and raises the
// catastrophic error without the failure's own text.
template <typename Call> int callServer(Call call)
{
    QPointer<TSocketConnection> link = connectedLink();
    try {
        const int code = call(*link);
        // Repaint and run queued events after every completed call, whatever the code.
        QCoreApplication::processEvents();
        return code;
    } catch (...) {
    }
    if (link) {
        try {
            link->SetConnected(false);
        } catch (...) {
        }
    }
    throw Exception(u"灾难性故障，请立即与管理员取得联系！"_s);
}

void takePacket(TDataSet &dataSet, const QVariant &packet)
{
    if (packet.typeId() != QMetaType::QByteArray)
        throw EInterpreterError(u"应答中没有数据包"_s);
    dataSet.SetData(packet.toByteArray());
}

} // namespace

namespace {

// A call of a text and named arguments, as two arrays with bounds 0..N (one trailing empty
// element after the N), whose data packet comes back last.
int NamedCall(TDataSet &dataSet, const QString &method, const QString &text,
              const QList<TSP_Param> &params)
{
    return callServer([&](TSocketConnection &link) {
        QVariantList names;
        QVariantList values;
        for (const auto &param : params) {
            names.append(param.ParamName);
            values.append(param.ParamValue);
        }
        names.append(QVariant());
        values.append(QVariant());
        QVariantList args{text, names, values, QVariant()};
        const int code = resultCode(link.Call(method, args));
        if (code == 0)
            takePacket(dataSet, args.value(3));
        return code;
    });
}

} // namespace

int RemoteOpenSP(TDataSet &dataSet, const QString &procName, const QList<TSP_Param> &params)
{
    return NamedCall(dataSet, u"Open_SP"_s, procName, params);
}

int RemoteSelectDataBound(TDataSet &dataSet, const QString &sql, const QList<TSP_Param> &params)
{
    return NamedCall(dataSet, u"SelectDataBound"_s, sql, params);
}

int RemoteUpdateQuery(const QString &sql)
{
    return callServer([&](TSocketConnection &link) {
        QVariantList args{sql};
        return resultCode(link.Call(u"UpdateQuery"_s, args));
    });
}

int SelectDataToOn(TSocketConnection &link, PacketFile::Writer &file, const QString &sql,
                   std::optional<EFileError> *fileFailure)
{
    // A file that cannot be written (a full disk) is the file's error, not the link's: the
    // answer is read to its end so that the link stays usable, and the error raised after.
    std::optional<EFileError> failure;
    const auto append = [&](QByteArrayView bytes) {
        if (failure)
            return;
        try {
            file.append(bytes);
        } catch (const EFileError &error) {
            failure = error;
        }
    };
    QVariantList args{sql, QVariant()};
    // The pieces of a streamed packet go to the file as they arrive, each checked first;
    // the packet as a whole is checked before the call counts as done.
    PacketChecker check(u"应答的数据包"_s);
    Wire::CallbackSink sink([&](QByteArrayView bytes) {
        check.add(bytes);
        append(bytes);
    });
    int sunk = -1;
    const int code = resultCode(link.Call(u"SelectData"_s, args, &sink, &sunk));
    if (code == 0 && sunk == 1)
        check.finish();
    if (code == 0 && sunk != 1) {
        // A whole answer: the packet is checked as a data set would check it.
        const QVariant packet = args.value(1);
        if (packet.typeId() != QMetaType::QByteArray)
            throw EInterpreterError(u"应答中没有数据包"_s);
        DataPacket::decodeFields(packet.toByteArray());
        append(packet.toByteArray());
    }
    if (failure && fileFailure)
        *fileFailure = std::move(failure);
    else if (failure)
        throw *failure;
    return code;
}

int SelectDataOn(TSocketConnection &link, QByteArray &packet, const QString &sql)
{
    QVariantList args{sql, QVariant()};
    const int code = resultCode(link.Call(u"SelectData"_s, args));
    if (code != 0)
        return code;
    const QVariant data = args.value(1);
    if (data.typeId() != QMetaType::QByteArray)
        throw EInterpreterError(u"应答中没有数据包"_s);
    DataPacket::decodeFields(data.toByteArray());
    packet = data.toByteArray();
    return code;
}

int RemoteSelectDataTo(PacketFile::Writer &file, const QString &sql)
{
    std::optional<EFileError> fileFailure;
    const int result = callServer(
        [&](TSocketConnection &link) { return SelectDataToOn(link, file, sql, &fileFailure); });
    if (fileFailure)
        throw *fileFailure;
    return result;
}

int RemoteSelectPacket(QByteArray &packet, const QString &sql)
{
    return callServer([&](TSocketConnection &link) { return SelectDataOn(link, packet, sql); });
}

int RemoteSelectData(TDataSet &dataSet, const QString &sql)
{
    return callServer([&](TSocketConnection &link) {
        QVariantList args{sql, QVariant()};
        const int code = resultCode(link.Call(u"SelectData"_s, args));
        if (code == 0)
            takePacket(dataSet, args.value(1));
        return code;
    });
}
