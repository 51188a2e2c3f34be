#pragma once

// Whether the computer has a network connection: an interface other than loopback that is
// up and running. Callers that must be testable take this as an injectable function.
namespace NetworkState {

bool IsConnected();

} // namespace NetworkState
