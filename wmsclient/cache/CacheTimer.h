#pragma once

// The first-tick delay of the loader and the refresh window (1000 ms). Tests shorten it; the
// windows still run their work from the timer's tick.
namespace CacheTimer {

int interval();
// A value of 0 or less restores the default.
void setInterval(int milliseconds);

} // namespace CacheTimer
