#include "wmsclient/cache/CacheTables.h"

#include "platform/AppDir.h"

using namespace Qt::StringLiterals;

// Load order. The goods attributes are deliberately out of numeric order: the order is the
// one the cache has always been written in, and a failed run leaves the earlier files fresh.
TLoceBaseFrm::TLoceBaseFrm()
    : m_names{u"CD_SYSINFO"_s,     u"CD_JXS"_s,         u"CD_CK"_s,          u"CD_Guige1"_s,
              u"CD_Guige2"_s,      u"CD_SpList"_s,      u"CD_SpProperty4"_s, u"CD_SpProperty8"_s,
              u"CD_SpProperty6"_s, u"CD_SpProperty7"_s, u"CD_SpProperty3"_s, u"CD_SpProperty5"_s,
              u"CD_SpProperty1"_s, u"CD_COUNTRY"_s,     u"CD_SpProperty2"_s, u"CD_KWGG"_s,
              u"CD_KWXZ"_s,        u"CD_BOXGG"_s,       u"CD_COUNTY"_s,      u"CD_AREA"_s,
              u"CD_PROVINCE"_s,    u"CD_BUILD"_s,       u"CD_FLOOR"_s,       u"CD_KWKTINFO"_s,
              u"CD_SPType"_s,      u"CD_BarCode"_s,     u"CD_KDInfo"_s,      u"CD_DEVICE"_s,
              u"CD_LadingGG"_s}
{
}

QString CacheFolder() { return AppDir::filePath(u"CacheData/"_s); }
