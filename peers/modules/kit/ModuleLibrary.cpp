/*
 * Finds a form's meta-object by a linear, case-sensitive scan of class names; the first match
 * wins, null finds nothing.
 */
#include "peers/modules/kit/ModuleLibrary.h"

#include <cstring>

const QMetaObject *FindFormClass(std::span<const QMetaObject *const> forms,
                                 const char *formClassName) noexcept
{
    if (!formClassName)
        return nullptr;
    for (const QMetaObject *form : forms) {
        if (std::strcmp(form->className(), formClassName) == 0)
            return form;
    }
    return nullptr;
}
