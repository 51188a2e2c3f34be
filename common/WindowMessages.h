#pragma once

// Window messages between the shell and the message client.
constexpr unsigned WM_MSGCLIENT_SEND = 0x1788;   // to the message client: LParam = number to send
constexpr unsigned WM_MSGCLIENT_NOTIFY = 0x1789; // to registered windows: WParam 1, LParam = number
constexpr unsigned WM_FOCUS_NAVIGATOR = 0x8001;  // to the shell's main window (WM_APP + 1)

// The message number that announces a change of the operators' permissions.
constexpr int MSG_PERMISSIONS_CHANGED = 7025;
// The message number that announces a change of the cached base data (sent by the
// application server; every shell then merges the changes into its cache).
constexpr int MSG_BASE_DATA_CHANGED = 7026;
