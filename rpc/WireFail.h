#pragma once

#include "platform/Errors.h"

#include <QString>

namespace Wire {

// A message that cannot be written or read is the interpreter's error.
[[noreturn]] inline void fail(const QString &what)
{
    throw EInterpreterError(what);
}

} // namespace Wire
