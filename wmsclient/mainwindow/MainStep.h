#pragma once

// Start-up step 6: creates the main window, shows it maximised and runs the message loop
// until the operator has confirmed leaving. The window is found by its name "WMSMainFrm"
// among the top-level widgets, and through WMSMainFrm. The application object owns it and
// frees it when the program ends.
void RunMainWindowStep();
