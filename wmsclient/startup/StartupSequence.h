#pragma once

#include <QString>

// The program entry of WmsClient: login, base-data loader, main window, in this order.
int RunWmsClient(int argc, char **argv);

// The sequence on an existing application object (tests run it inside their own): sets the
// title, shows the login modally and goes on after OK; frees its forms in every case.
// Returns the program's exit code.
int RunStartupSequence();

// The application title, also recorded by the update hand-off.
QString ApplicationTitle();
