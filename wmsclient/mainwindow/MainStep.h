#pragma once

// Start-up step 6: creates the main window, shows it maximised and runs the message loop
// until the operator has confirmed leaving. The window is found by its name "WMSMainFrm"
// among the top-level widgets, and through WMSMainFrm. The application object owns it and
// frees it when the program ends.
void RunMainWindowStep();

class TWMSMainFrm;
// The desktop session is ending (log-off, shut-down): when the session manager lets us ask,
// the window gets the close request of leaving (the question, the unregistration). Returns
// whether the session may end; false when the operator chose to stay.
bool AnswerSessionEnd(TWMSMainFrm &frm, bool mayAsk);
