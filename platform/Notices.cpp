#include "platform/Notices.h"

#include <QString>

#include <utility>

namespace {

Notifier *&installed()
{
    static Notifier *notifier = nullptr;
    return notifier;
}

} // namespace

namespace Notices {

void error(const QString &text)
{
    if (installed())
        installed()->error(text);
    else
        qWarning("error: %s", qUtf8Printable(text));
}

void warning(const QString &text)
{
    if (installed())
        installed()->warning(text);
    else
        qWarning("warning: %s", qUtf8Printable(text));
}

Notifier *install(Notifier *notifier) { return std::exchange(installed(), notifier); }

} // namespace Notices
