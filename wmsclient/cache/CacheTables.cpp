#include "wmsclient/cache/CacheTables.h"

#include "platform/AppDir.h"

using namespace Qt::StringLiterals;

namespace {
// Load order, the goods attributes out of numeric order as the cache has always been written:
// a failed run leaves the files before the failing table fresh and the later ones as they were.
constexpr QStringView tableNames[] = {
    u"CD_SYSINFO", u"CD_JXS", u"CD_CK", u"CD_Guige1", u"CD_Guige2", u"CD_SpList",
    u"CD_SpProperty4", u"CD_SpProperty8", u"CD_SpProperty6", u"CD_SpProperty7", u"CD_SpProperty3",
    u"CD_SpProperty5", u"CD_SpProperty1", u"CD_COUNTRY", u"CD_SpProperty2", u"CD_KWGG", u"CD_KWXZ",
    u"CD_BOXGG", u"CD_COUNTY", u"CD_AREA", u"CD_PROVINCE", u"CD_BUILD", u"CD_FLOOR",
    u"CD_KWKTINFO", u"CD_SPType", u"CD_BarCode", u"CD_KDInfo", u"CD_DEVICE", u"CD_LadingGG",
};
} // namespace

TLoceBaseFrm::TLoceBaseFrm()
{
    m_names.reserve(qsizetype(std::size(tableNames)));
    for (const QStringView name : tableNames)
        m_names.append(name.toString());
}

QString CacheFolder() { return AppDir::filePath(u"CacheData/"_s); }
