#pragma once

// The program entry of WmsClient: login, base-data loader, main window, in this order.
int RunWmsClient(int argc, char **argv);

// The sequence on an existing application object (tests run it inside their own): shows the
// login modally and goes on after OK; frees its forms in every case. Returns the program's
// exit code: 0 when the operator ended the run, 1 when a failure did (the loader failed, or a
// step raised). The main window stays with the application object until it goes.
int RunStartupSequence();
