#include "platform/system/Autostart.h"

#include "platform/Errors.h"
#include "platform/FileReplacement.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace Autostart {

QString folder()
{
    const QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    QString first = dirs.section(u':', 0, 0);
    if (first.isEmpty())
        first = u"/etc/xdg"_s;
    return first + u"/autostart"_s;
}

QString entryPath(const QString &name)
{
    return folder() + u'/' + name + u".desktop"_s;
}

QString execArgument(const QString &executable)
{
    static const QString reserved = u" \t\"'\\><~|&;$*?#()`"_s;
    QString arg;
    bool needsQuotes = false;
    for (const QChar c : executable) {
        if (reserved.contains(c))
            needsQuotes = true;
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            arg += u'\\';
        arg += c;
    }
    // A literal percent sign would read as a field code.
    arg.replace(u"%"_s, u"%%"_s);
    if (needsQuotes)
        arg = u'"' + arg + u'"';
    // The Exec value is itself a string value, where a backslash is escaped once more.
    arg.replace(u"\\"_s, u"\\\\"_s);
    return arg;
}

bool install(const QString &name, const QString &title, const QString &executable)
{
    // A control character cannot be written into the entry.
    for (const QChar c : title + executable) {
        if (c.unicode() < 32)
            return false;
    }
    if (!QDir().mkpath(folder()))
        return false;
    const QString text = u"[Desktop Entry]\n"
                         "Type=Application\n"
                         "Name="_s +
                         title + u"\nExec="_s + execArgument(executable) + u"\nTerminal=false\n"_s;
    try {
        WriteWholeFile(entryPath(name), text.toUtf8());
        return true;
    } catch (const EFileError &) {
        return false;
    }
}

} // namespace Autostart
