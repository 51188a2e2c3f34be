#pragma once

#include <QString>
#include <QStringList>

// How the program was started and its registration with the session bus, which stands in
// for the local-server registration of the automation object.
namespace ComServer {

enum class StartMode { Normal, Automation, Embedding, RegServer, UnregServer };

struct CommandLine {
    StartMode mode = StartMode::Normal;
    bool showWindow = false; // -Show: the main window appears at start
    bool help = false;       // --help, -h, /?
    QString unknown;         // the first argument that is none of the above
};

// Switches begin with "-" or "/" and ignore letter case: RegServer, UnregServer,
// Automation, Embedding, Show. Unregistration wins over registration, and both over a
// start by the bus.
CommandLine parseCommandLine(const QStringList &arguments);
bool startedByBus(StartMode mode);

// $XDG_DATA_HOME/dbus-1/services/org.orvalt.QvMessageClient.service
QString serviceFilePath();
QString serviceFileText(const QString &executable);
// Raise EFileError when the file cannot be written or removed.
void registerServer(const QString &executable);
void unregisterServer();

} // namespace ComServer
