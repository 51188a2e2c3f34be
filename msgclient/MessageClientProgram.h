#pragma once

class TApplication;

// The start-up of QvMessageClient: the single-instance rule, the bus registration and its
// switches, then the main window and the automation object, then the event loop.
// Returns the process's exit code.
int runMessageClient(TApplication &app);
