/*
 * Strips an ".exe" ending before asking the process list for the name.
 */
#include "wmsclient/msglink/ProcessCheck.h"

#include "platform/system/ProcessList.h"

using namespace Qt::StringLiterals;

bool IsProcessRunning(const QString &name)
{
    QString bare = name;
    if (bare.endsWith(u".exe"_s, Qt::CaseInsensitive))
        bare.chop(4);
    // ".exe" alone leaves nothing and gives false.
    return !bare.isEmpty() && ProcessList::IsProcessRunning(bare);
}

bool IsMsgClientRunning()
{
    return IsProcessRunning(u"QvMessageClient.exe"_s);
}
