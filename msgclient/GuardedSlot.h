#pragma once

#include "platform/Guarded.h"

// A slot without arguments for any signal, run inside runGuarded (the signal's arguments,
// if any, are dropped).
template <typename F> auto guardedSlot(F f)
{
    return [f = std::move(f)] { runGuarded(f); };
}
