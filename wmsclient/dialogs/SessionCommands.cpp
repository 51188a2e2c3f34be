#include "wmsclient/dialogs/SessionCommands.h"

#include "wmsclient/mainwindow/MainWindowHooks.h"
#include "wmsclient/dialogs/SwitchUserUnit.h"
#include "wmsclient/dialogs/UpdateOPPassUnit.h"

void InstallSessionCommands(MainWindowHooks &hooks)
{
    hooks.changePassword = ChangePasswordCommand;
    hooks.switchUser = SwitchUserCommand;
}
