#pragma once

#include "sdk/ModuleExports.h"

#include <QMetaObject>

#include <span>

// The form class of that name among a library's registered classes, or nullptr.
const QMetaObject *FindFormClass(std::span<const QMetaObject *const> forms,
                                 const char *formClassName) noexcept;

// An entry of a form list, for WMS_MODULE_LIBRARY: WMS_FORM_META(TGuige1, ...)
#define WMS_FORM_META(Class, ...) &Class::staticMetaObject,

// Defines the library's two exports over its form classes. The forms reach the shell's
// application object through qApp, so the entry has nothing to keep.
#define WMS_MODULE_LIBRARY(...)                                                                    \
    namespace {                                                                                    \
    const QMetaObject *const registeredForms[] = {__VA_ARGS__};                                    \
    }                                                                                              \
    WMS_MODULE_EXPORT void InitDll(QApplication *, QScreen *) {}                                   \
    WMS_MODULE_EXPORT const QMetaObject *GetForm(const char *formClassName)                        \
    {                                                                                              \
        return FindFormClass(registeredForms, formClassName);                                      \
    }
