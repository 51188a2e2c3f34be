// The entry raises; GetForm must never be reached.
#include "TestModule.h"

#include <stdexcept>

WMS_MODULE_EXPORT void InitDll(QApplication *, QScreen *)
{
    ++entryCalls;
    throw std::runtime_error("模块初始化失败：找不到配置");
}

WMS_MODULE_EXPORT const QMetaObject *GetForm(const char *)
{
    ++getFormCalls;
    return nullptr;
}
