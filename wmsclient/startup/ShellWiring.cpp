#include "wmsclient/startup/ShellWiring.h"

#include "wmsclient/dialogs/SessionCommands.h"
#include "wmsclient/mainwindow/MainWindowHooks.h"
#include "wmsclient/msglink/MainWindowLink.h"
#include "wmsclient/navigator/NavigatorHooks.h"
#include "wmsclient/permissions/ApplyPermissions.h"

void InstallShellHooks()
{
    MainWindowHooks &hooks = mainWindowHooks();
    // One line per area, in the order of the window's steps.
    InstallNavigatorHooks(hooks);
    InstallAccessControl(hooks);
    InstallSessionCommands(hooks);
    InstallMsgClientLink(hooks);
}
