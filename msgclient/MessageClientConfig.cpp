/*
 * Reads and writes the message server's host and port as texts, with a new TIniFile for each call,
 * so no value is cached here between calls. Only portOf interprets the port text.
 */
#include "msgclient/MessageClientConfig.h"

#include "platform/AppDir.h"
#include "platform/IniFile.h"
#include "platform/StringRules.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace MessageClientConfig {

namespace {
QString text(const char *latin1)
{
    return QString::fromLatin1(latin1);
}
} // namespace

QString fileName()
{
    return AppDir::filePath(u"config.ini"_s);
}

bool exists()
{
    return QFileInfo::exists(fileName());
}

QString readHost()
{
    return TIniFile(fileName()).ReadString(text(Section), text(HostKey), text(DefaultHost));
}

QString readPortText()
{
    return TIniFile(fileName()).ReadString(text(Section), text(PortKey), text(DefaultPort));
}

void write(const QString &host, const QString &portText)
{
    TIniFile ini(fileName());
    ini.WriteString(text(Section), text(HostKey), host);
    ini.WriteString(text(Section), text(PortKey), portText);
}

quint16 portOf(const QString &portText)
{
    // The default text 20110901 gives port 56885, and -1 gives 65535; no range is checked.
    return quint16(quint32(StrToInt(portText)) & 0xFFFF);
}

} // namespace MessageClientConfig
