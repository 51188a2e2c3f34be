#pragma once

#include <QtGlobal>

// The sending side of window messages: delivers a message to the window with the given
// handle and waits until its handler has returned, like SendMessage. A window of this
// process is called directly; any other goes over the session bus with a blocking call
// that processes no events meanwhile.
namespace WinMsg {

inline constexpr int DefaultTimeoutMs = 25000;

// False when the window does not exist (its name has no owner), did not answer within the
// timeout or failed; *result then stays untouched.
bool SendMessage(qint32 handle, quint32 msg, qint64 wParam, qint64 lParam, qint64 *result = nullptr,
                 int timeoutMs = DefaultTimeoutMs);

} // namespace WinMsg
