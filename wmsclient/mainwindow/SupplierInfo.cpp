/*
 * Reads the supplier's name and telephone from the settings file at each call, passing built-in
 * texts as defaults.
 */
#include "wmsclient/mainwindow/SupplierInfo.h"

#include "platform/AppDir.h"
#include "platform/IniFile.h"

using namespace Qt::StringLiterals;

SupplierInfo ReadSupplierInfo()
{
    const TIniFile ini(AppDir::filePath(u"config/config.ini"_s));
    return {ini.ReadString(u"Supplier"_s, u"Name"_s, u"Orvalt软件"_s),
            ini.ReadString(u"Supplier"_s, u"Phone"_s, u"400-820-0270"_s)};
}
