// A complete module that cannot be loaded: its dependency lies outside every search path.
#include "TestModule.h"

int TstDependencyValue();

WMS_MODULE_EXPORT void InitDll(QApplication *, QScreen *)
{
    entryCalls += TstDependencyValue();
}

WMS_MODULE_EXPORT const QMetaObject *GetForm(const char *)
{
    ++getFormCalls;
    return nullptr;
}
