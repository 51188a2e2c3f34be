#include "msgclient/MessageClientProgram.h"

#include "msgclient/ComServer.h"
#include "msgclient/QvMessageFactory.h"
#include "msgclient/U_Client.h"
#include "platform/Errors.h"
#include "platform/system/SingleInstance.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Dialogs.h"

#include <QDBusConnection>

#include <cstdio>

using namespace Qt::StringLiterals;

void printMessageClientUsage(std::FILE *to)
{
    std::fputs(
        "usage: QvMessageClient [-Show] [-RegServer | -UnregServer] [-Embedding | -Automation]\n"
        "The tray program of the message relay. Switches begin with - or / in any letter case:\n"
        "  -Show         show the main window at start\n"
        "  -RegServer    write the session bus service file and end\n"
        "  -UnregServer  remove it and end\n"
        "  -Embedding, -Automation  started by the bus: end with the last object\n",
        to);
}

int runMessageClient(TApplication &app, const QStringList &arguments)
{
    const ComServer::CommandLine cmd = ComServer::parseCommandLine(arguments.mid(1));
    if (cmd.help) {
        printMessageClientUsage(stdout);
        return 0;
    }
    if (!cmd.unknown.isNull()) {
        std::fprintf(stderr, "QvMessageClient: unknown argument '%s'\n", qPrintable(cmd.unknown));
        printMessageClientUsage(stderr);
        return 2;
    }

    // Before any window or registration exists, also for a start by the bus.
    SingleInstance instance(u"QvMessageClient.exe"_s);
    if (!instance.tryAcquire()) {
        Dialogs::MessageDlg(u"程序已经运行！"_s, DlgType::Information, DlgButtons::Yes);
        return 0;
    }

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

    TQvMessageClinetFrm form;
    TQvMessageFactory factory(&form, QDBusConnection::sessionBus());
    if (!factory.registerClassObject())
        qWarning("QvMessageClient: cannot take the bus name; windows cannot register");

    form.setCloseQuery([&factory] { return factory.confirmClose(); });
    // Started by the bus, the program lives as long as somebody holds one of its objects.
    if (ComServer::startedByBus(cmd.mode))
        QObject::connect(&factory, &TQvMessageFactory::lastReleased, &form,
                         &TQvMessageClinetFrm::closeForGood, Qt::QueuedConnection);
    // However started: a tray program does not outlive its session.
    QObject::connect(&factory, &TQvMessageFactory::busLost, &form,
                     &TQvMessageClinetFrm::closeForGood, Qt::QueuedConnection);
    QObject::connect(&form, &TQvMessageClinetFrm::programEnd, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    if (cmd.showWindow)
        form.show();

    const int code = app.exec();
    factory.flush();
    return code;
}
