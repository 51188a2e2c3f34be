// An entry and nothing else.
#include "TestModule.h"

WMS_MODULE_EXPORT void InitDll(QApplication *, QScreen *)
{
    ++entryCalls;
}
