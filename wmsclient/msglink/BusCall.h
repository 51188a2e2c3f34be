#pragma once

#include <QDBusMessage>

// A call on the session bus that waits for its answer in a local event loop, so that
// window messages sent to this process meanwhile are still delivered. The message client
// may be sending one of ours a notification while we call it; a plain blocking call would
// have both sides wait for the time-out. User input stays queued until the answer.
namespace BusCall {

inline constexpr int DefaultTimeoutMs = 25000;

QDBusMessage call(const QDBusMessage &message, int timeoutMs = DefaultTimeoutMs);

// How many calls are waiting for their answer right now (nested ones included).
int pending();

} // namespace BusCall
