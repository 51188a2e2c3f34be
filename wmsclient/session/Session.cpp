/*
 * Defines the session globals shared by log-in and profile steps, and reads single INI values.
 */
#include "wmsclient/session/Session.h"

#include "platform/IniFile.h"

TSYSINFO SysInfo;
bool LoadSpList = true;

QString ReadIniString(const QString &fileName, const QString &section, const QString &key,
                      const QString &def)
{
    return TIniFile(fileName).ReadString(section, key, def);
}
