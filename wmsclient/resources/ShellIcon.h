#pragma once

#include <QIcon>

// The shell's icon: a parcel on the blue of the desktop's banner, drawn in the sizes a window
// manager and a title bar ask for.
QIcon ShellIcon();

// Makes it the icon of every window of the program, the MDI windows of module forms that set
// none of their own included.
void InstallShellIcon();
