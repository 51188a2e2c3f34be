#include "wmsclient/cache/CacheCopy.h"

#include "data/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "wmsclient/serverlink/RemoteCalls.h"

using namespace Qt::StringLiterals;

void CopyCacheTable(TDataSet &temp, const QString &folder, const QString &table)
{
    // The names come from the fixed table list, never from outside input.
    const int code = RemoteSelectData(temp, u"Select * from "_s + table);
    if (code != 0)
        throw Exception(ResultMessage(code));
    temp.SaveToFile(folder + table + u".dat"_s);
}

int RunCacheWork(const std::function<void()> &work)
{
    try {
        work();
        return mrOk;
    } catch (...) {
        return mrNo;
    }
}
