// The entry under its second name, and a GetForm that knows no class.
#include "TestModule.h"

WMS_MODULE_EXPORT void Initdll(QApplication *, QScreen *)
{
    ++entryCalls;
}

WMS_MODULE_EXPORT const QMetaObject *GetForm(const char *)
{
    ++getFormCalls;
    return nullptr;
}
