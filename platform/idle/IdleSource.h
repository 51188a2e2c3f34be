#pragma once

#include <QtGlobal>

// Where the idle timer learns how long the operator has been away: a millisecond clock
// that wraps like the 32-bit tick count, the tick of the last keyboard or mouse input on
// that clock, and whether one of our windows is the active one. Tests install their own.
class IdleSource {
public:
    virtual ~IdleSource() = default;

    virtual quint32 tickCount() const = 0;
    virtual quint32 lastInputTick() const = 0;
    virtual bool applicationActive() const = 0;

    // Milliseconds since the last input. Never more than the clock has run since then: an
    // input tick that reads as later than the clock (the clock moved between the two reads)
    // counts as no idle time at all.
    virtual quint32 idleMs() const;

    // The installed source, else the system one (created on first use).
    static IdleSource &current();
    // Installs a source the caller keeps alive; nullptr goes back to the system one.
    static void setCurrent(IdleSource *source);
};

// Milliseconds of a monotonic clock, truncated to 32 bits: wraps after about 49.7 days.
quint32 monotonicTickCount();
