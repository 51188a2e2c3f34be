/*
 * Connects the session's two commands to the main window by setting its hooks.
 */
#include "wmsclient/session/SessionCommands.h"

#include "wmsclient/mainwindow/MainWindowHooks.h"
#include "wmsclient/session/SwitchUserUnit.h"
#include "wmsclient/session/UpdateOPPassUnit.h"

void InstallSessionCommands(MainWindowHooks &hooks)
{
    hooks.changePassword = ChangePasswordCommand;
    hooks.switchUser = SwitchUserCommand;
}
