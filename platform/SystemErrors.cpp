#include "platform/SystemErrors.h"

#include <cstring>
#include <locale.h>

namespace {

locale_t messageLocale()
{
    // Made once and kept: strerror_l reads it from any thread. All categories, since the
    // texts come in the codeset of the locale's LC_CTYPE.
    static const locale_t locale = [] {
        for (const char *name : {"zh_CN.UTF-8", "", "C.UTF-8"})
            if (const locale_t made = ::newlocale(LC_ALL_MASK, name, locale_t(nullptr)))
                return made;
        return locale_t(nullptr);
    }();
    return locale;
}

} // namespace

QString SystemErrorText(int error)
{
    const locale_t locale = messageLocale();
    return QString::fromLocal8Bit(locale ? ::strerror_l(error, locale) : std::strerror(error));
}
