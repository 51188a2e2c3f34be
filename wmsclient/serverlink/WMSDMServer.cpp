#include "wmsclient/serverlink/WMSDMServer.h"

#include "platform/AppComponents.h"
#include "platform/AppDir.h"
#include "platform/Errors.h"
#include "platform/Guarded.h"
#include "platform/Notices.h"
#include "platform/StringRules.h"
#include "rpc/TlsClient.h"
#include "wmsclient/serverlink/AccountSet.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

const QString TWMSDMSERVER::ServerGUID = u"{383E558D-664F-8514-20FD-E46BD1ED997B}"_s;
const QString TWMSDMSERVER::ServerName = u"QvWMSServer.QvWMSService"_s;

TWMSDMSERVER::TWMSDMSERVER(QObject *owner)
    : QObject(owner)
    , Config_Mem(new TDataSet(this, u"Config_Mem"_s))
    , SocketServer(new TSocketConnection(this))
{
    setObjectName(u"WMSDMSERVER"_s);
    SocketServer->setObjectName(u"SocketServer"_s);
    // A damaged Data.dat reaches the application's error display and skips the rest.
    runGuarded([this] { DataModuleCreate(); });
}

TWMSDMSERVER *TWMSDMSERVER::find()
{
    return qobject_cast<TWMSDMSERVER *>(findAppComponent(u"WMSDMSERVER"_s));
}

TWMSDMSERVER *TWMSDMSERVER::ensure()
{
    if (auto *module = find())
        return module;
    return new TWMSDMSERVER(QCoreApplication::instance());
}

void TWMSDMSERVER::DataModuleCreate()
{
    LoadAccountSets(*Config_Mem);
    if (Config_Mem->RecordCount() == 0) {
        Notices::error(u"帐套配置错误，请重新配置！"_s);
        return;
    }
    QString address;
    QString port;
    try {
        SelectActiveAccountSet(*Config_Mem);
        address = Config_Mem->FieldByName(u"SocketServerIP"_s).AsString();
        port = Config_Mem->FieldByName(u"SocketPort"_s).AsString();
    } catch (const std::exception &) {
        Notices::error(u"帐套配置错误，异常退出！"_s);
        return;
    }
    OpenLink(address, port);
}

void TWMSDMSERVER::OpenLink(const QString &address, const QString &port)
{
    try {
        SocketServer->LoginPrompt = false;
        SocketServer->SetConnected(false);
        SocketServer->Address = address;
        SocketServer->ServerGUID = TWMSDMSERVER::ServerGUID;
        SocketServer->ServerName = TWMSDMSERVER::ServerName;
        // The link itself rejects a port outside 1..65535.
        SocketServer->Port = StrToInt(port);
        // TLS when the site's authority lies beside Data.dat (with the machine's certificate).
        SocketServer->Tls = TlsClient::forFolder(AppDir::path());
        SocketServer->SetConnected(true);
    } catch (const std::exception &error) {
        Notices::error(u"远程服务器连接失败！请检查服务器配置！"_s + ErrorText(error));
    }
}
