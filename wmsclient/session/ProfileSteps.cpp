#include "wmsclient/session/ProfileSteps.h"

#include "data/DataSet.h"
#include "platform/AppDir.h"
#include "platform/Notices.h"
#include "platform/StringRules.h"
#include "wmsclient/serverlink/RemoteCalls.h"
#include "wmsclient/session/FieldFlag.h"
#include "wmsclient/session/Session.h"

using namespace Qt::StringLiterals;

namespace {

// Group numbers are stored with their quotes, so the quotes are part of the value compared.
const QString adminGroup = u"'100'"_s;

// Whole items are compared, not substrings: "'7', '100'" matches after trimming, while "'1100'"
// does not.
bool inAdminGroup(const QString &groups)
{
    const QStringList items = groups.split(u',');
    for (const QString &item : items) {
        if (Trim(item) == adminGroup)
            return true;
    }
    return false;
}

void readProfile(TDataSet &users)
{
    const int code =
        RemoteSelectData(users, u"select * from Users where Opid = "_s + QuotedStr(SysInfo.OpID));
    // A failed lookup must not leave an earlier operator's row to be read as this one's.
    if (code != 0 && users.Active())
        users.EmptyDataSet();
    SysInfo.IsAdmin = false;
    if (users.IsEmpty()) {
        SysInfo.AllCKIF = false;
        SysInfo.CKDM = u"''"_s;
        return;
    }
    users.First();
    SysInfo.AllCKIF = FieldFlag(users.FieldByName(u"AllCKIF"_s));
    const QString ckdm = users.FieldByName(u"CKDM"_s).AsString();
    // CKDM is never left empty: without a value it holds a pair of quotes, an empty SQL literal.
    SysInfo.CKDM = ckdm.isEmpty() ? u"''"_s : ckdm;
    SysInfo.IsAdmin = inAdminGroup(users.FieldByName(u"GropID"_s).AsString());
}

} // namespace

void RunOperatorProfileStep(TDataSet &users)
{
    // Start from no rights, so that an error (or a switch of user) never keeps the rights of
    // the previous operator.
    SysInfo.IsAdmin = false;
    SysInfo.AllCKIF = false;
    SysInfo.CKDM = u"''"_s;
    try {
        readProfile(users);
    } catch (const std::exception &) {
        Notices::warning(u"分割权限失败！"_s);
    }
}

bool RunCompanyStep(TDataSet &sysInfo)
{
    sysInfo.LoadFromFile(AppDir::filePath(u"CacheData/CD_SYSINFO.dat"_s));
    if (sysInfo.IsEmpty()) {
        // Without a row only BillCount gets a value; the other company fields keep what they had.
        SysInfo.BillCount = u"7"_s;
        return false;
    }
    sysInfo.First();
    const auto text = [&sysInfo](const QString &column) {
        return sysInfo.FieldByName(column).AsString();
    };
    // Read every column before writing, so a missing one leaves the record as it was.
    TSYSINFO next = SysInfo;
    // The copy also carries over fields not read here, such as OpID and the rights, which the
    // final assignment would otherwise wipe.
    next.company = text(u"company"_s);
    next.CompanyPhone = text(u"CompanyPhone"_s);
    next.CompanyEmail = text(u"CompanyEmail"_s);
    next.companyAdress = text(u"companyAdress"_s);
    next.CompanyFax = text(u"CompanyFax"_s);
    next.CompanyHttp = text(u"CompanyHttp"_s);
    next.CompanyZIP = text(u"CompanyZIP"_s);
    next.CompanyRemark = text(u"CompanyRemark"_s);
    const QString billCount = text(u"BillCount"_s);
    next.BillCount = billCount.isEmpty() ? u"7"_s : billCount;
    QString *properties[] = {&next.SpProperty1, &next.SpProperty2, &next.SpProperty3,
                             &next.SpProperty4, &next.SpProperty5, &next.SpProperty6,
                             &next.SpProperty7, &next.SpProperty8};
    // Position i takes column i + 1, so the first pointer gets SpProperty1 and the last
    // SpProperty8; the pointer order must follow the column numbers.
    for (int i = 0; i < 8; ++i)
        *properties[i] = text(u"SpProperty%1"_s.arg(i + 1));
    next.CompanyRFIDPass = text(u"CompanyRFIDPass"_s);
    next.CompanyRFIDEPCPass = text(u"CompanyRFIDEPCPass"_s);
    SysInfo = next;
    return true;
}
