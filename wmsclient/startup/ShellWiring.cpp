#include "wmsclient/startup/ShellWiring.h"

#include "wmsclient/mainwindow/MainWindowHooks.h"

void InstallShellHooks()
{
    [[maybe_unused]] MainWindowHooks &hooks = mainWindowHooks();
    // One line per area, in the order of the window's steps.
}
