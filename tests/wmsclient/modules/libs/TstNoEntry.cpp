// Has GetForm but neither InitDll nor Initdll.
#include "TestModule.h"

WMS_MODULE_EXPORT const QMetaObject *GetForm(const char *)
{
    ++getFormCalls;
    return nullptr;
}
