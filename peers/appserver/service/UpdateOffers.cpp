/*
 * Looks up the release for a customer and software kind by trying INI sections from the narrowest
 * to the widest, or gives the fallback version when no file is configured.
 */
#include "peers/appserver/service/UpdateOffers.h"

#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/StringRules.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

UpdateOffers::UpdateOffers(QString configFile, QString fallbackVersion)
    : m_configFile(std::move(configFile))
    , m_fallbackVersion(Trim(fallbackVersion))
{
}

UpdateOffer UpdateOffers::find(const QString &customerId, const QString &softTypeCode) const
{
    if (m_configFile.isEmpty())
        return {m_fallbackVersion, {}};
    const QFileInfo info(m_configFile);
    if (!info.isFile() || !info.isReadable())
        throw Exception(u"the update configuration %1 cannot be read"_s.arg(m_configFile));
    const TIniFile ini(m_configFile);
    const QString c = Trim(customerId);
    const QString k = Trim(softTypeCode);
    for (const QString &section : {c + u'/' + k, c + u"/*"_s, u"*/"_s + k, u"*/*"_s}) {
        const QString version = ini.ReadString(section, u"Version"_s, QString());
        if (!version.isEmpty())
            return {version, ini.ReadString(section, u"Folder"_s, QString())};
    }
    return {};
}
