#include "msgclient/MessageClientProgram.h"

#include "msgclient/ComServer.h"
#include "msgclient/QvMessageFactory.h"
#include "msgclient/U_Client.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/system/SingleInstance.h"

#include <QDBusConnection>

using namespace Qt::StringLiterals;

int runMessageClient(TApplication &app, const QStringList &arguments)
{
    // Before any window or registration exists, also for a start by the bus.
    SingleInstance instance(u"QvMessageClient.exe"_s);
    if (!instance.tryAcquire()) {
        Dialogs::MessageDlg(u"程序已经运行！"_s, DlgType::Information, DlgButtons::Yes);
        return 0;
    }

    const ComServer::CommandLine cmd = ComServer::parseCommandLine(arguments.mid(1));
    const QString executable = QCoreApplication::applicationFilePath();
    switch (cmd.mode) {
    case ComServer::StartMode::RegServer:
        try {
            ComServer::registerServer(executable);
        } catch (const Exception &error) {
            Dialogs::MessageDlg(error.message(), DlgType::Error, DlgButtons::Ok);
            return 1;
        }
        return 0;
    case ComServer::StartMode::UnregServer:
        try {
            ComServer::unregisterServer();
        } catch (const Exception &) {
        }
        return 0;
    default:
        // Registered afresh at every start; a failure only costs the start on demand.
        try {
            ComServer::registerServer(executable);
        } catch (const Exception &) {
        }
        break;
    }

    // A tray program: closing a message box while the window is hidden must not end it.
    app.setQuitOnLastWindowClosed(false);
    app.setApplicationDisplayName(u"Orvalt消息服务客户端程序"_s);

    TQvMessageClinetFrm form;
    TQvMessageFactory factory(&form, QDBusConnection::sessionBus());
    if (!factory.registerClassObject())
        qWarning("QvMessageClient: cannot take the bus name; windows cannot register");

    form.setCloseQuery([&factory] { return factory.confirmClose(); });
    // Started by the bus, the program lives as long as somebody holds one of its objects.
    if (ComServer::startedByBus(cmd.mode))
        QObject::connect(&factory, &TQvMessageFactory::lastReleased, &form,
                         &TQvMessageClinetFrm::closeForGood, Qt::QueuedConnection);
    QObject::connect(&form, &TQvMessageClinetFrm::programEnd, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    if (cmd.showWindow)
        form.show();

    const int code = app.exec();
    factory.flush();
    return code;
}
