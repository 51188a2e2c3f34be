/*
 * Keeps one process-wide delay that the windows read in their constructors, so a later change
 * misses windows already built.
 */
#include "wmsclient/cache/CacheTimer.h"

namespace {
constexpr int defaultInterval = 1000;
int current = defaultInterval;
} // namespace

namespace CacheTimer {

int interval() { return current; }

void setInterval(int milliseconds) { current = milliseconds > 0 ? milliseconds : defaultInterval; }

} // namespace CacheTimer
