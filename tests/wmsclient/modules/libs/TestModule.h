#pragma once

#include "sdk/ModuleExports.h"

// Counters a test reads through the library's own exports.
inline int entryCalls = 0;
inline int getFormCalls = 0;

WMS_MODULE_EXPORT int TstEntryCalls()
{
    return entryCalls;
}
WMS_MODULE_EXPORT int TstGetFormCalls()
{
    return getFormCalls;
}
