#include "wmsclient/serverlink/AccountSet.h"

#include "common/AccountSetFields.h"
#include "data/DataSet.h"
#include "platform/AppDir.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

QString AccountSetFileName() { return AppDir::filePath(u"Data.dat"_s); }

void LoadAccountSets(TDataSet &table)
{
    table.Close();
    table.SetFieldDefs(accountSetFields());
    table.Open();
    const QString fileName = AccountSetFileName();
    if (QFileInfo::exists(fileName))
        table.LoadFromFile(fileName);
}

void SelectActiveAccountSet(TDataSet &table)
{
    table.First();
    // Without a marked record the first one serves, rather than wherever the cursor was.
    if (!table.Locate(u"State"_s, activeAccountMark(), true))
        table.First();
}
