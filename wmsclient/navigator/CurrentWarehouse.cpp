/*
 * Chooses the operator's current warehouse into the shared session record SysInfo and opens the
 * dialog that changes it. The choice tries three sources in turn: the warehouse stored in the
 * Users row, the first code of the operator's list, and, for an administrator with neither, one
 * row of cd_ck. The quoting helper also serves the dialog, which builds its query from the same
 * kind of list.
 */
#include "wmsclient/navigator/CurrentWarehouse.h"

#include "data/DataSet.h"
#include "platform/StringRules.h"
#include "platform/widgets/Dialogs.h"
#include "sdk/WarehouseRights.h"
#include "wmsclient/mainwindow/WMSMain.h"
#include "wmsclient/navigator/MyDefCKDMUnit.h"
#include "wmsclient/navigator/RowText.h"
#include "wmsclient/serverlink/RemoteCalls.h"
#include "wmsclient/session/Session.h"

#include <QMdiArea>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

void chooseFromList(const QString &list, TDataSet &scratch)
{
    // The bare code has no known name until the look-up finds it.
    SysInfo.DefCKDM = FirstWarehouseCode(list);
    SysInfo.DefCKMC.clear();
    scratch.Close();
    // When the row is found, the code is replaced as well, so that it has the table's spelling and
    // not the list's.
    const int code = RemoteSelectData(scratch, u"select ckdm,CKMC from cd_ck where ckdm = "_s +
                                                   QuotedStr(SysInfo.DefCKDM));
    if (code == 0 && !scratch.IsEmpty()) {
        scratch.First();
        SysInfo.DefCKDM = scratch.FieldByName(u"ckdm"_s).AsString();
        SysInfo.DefCKMC = scratch.FieldByName(u"CKMC"_s).AsString();
    }
    scratch.Close();
}

} // namespace

QString FirstWarehouseCode(const QString &list)
{
    // value(0) yields an empty string for a list without items, where at(0) would be out of range.
    return WarehouseRights::Unquoted(WarehouseRights::ListItems(list).value(0));
}

QString QuotedWarehouseCodes(const QString &list)
{
    QStringList codes;
    for (const QString &item : WarehouseRights::ListItems(list)) {
        // Quotes come off and go on again, so each code ends up as a literal made by QuotedStr:
        // the items 'A1' and 'B2' become A1 and B2, then 'A1','B2'.
        if (!item.isEmpty())
            codes << QuotedStr(WarehouseRights::Unquoted(item));
    }
    return codes.join(u',');
}

void ChooseCurrentWarehouse(TDataSet &users, TDataSet &scratch)
{
    // Start from none, so that a switch of user never keeps the previous operator's warehouse.
    SysInfo.DefCKDM.clear();
    SysInfo.DefCKMC.clear();
    const QString stored = RowText(users, u"DefCKDM"_s);
    if (!stored.isEmpty()) {
        SysInfo.DefCKDM = stored;
        SysInfo.DefCKMC = RowText(users, u"DefCKMC"_s);
        // A stored choice is taken as it stands, without a look at the list or cd_ck.
        return;
    }
    const QString list = RowText(users, u"CKDM"_s);
    if (!list.isEmpty()) {
        try {
            chooseFromList(list, scratch);
        } catch (const std::exception &) {
            Dialogs::MessageYes(u"分割权限失败！"_s, DlgType::Warning);
        }
        // A list ends the search even when its look-up failed; an administrator who has one does
        // not go on to the query below.
        return;
    }
    if (!SysInfo.IsAdmin)
        return;
    scratch.Close();
    // There is no ORDER BY, so the server decides which warehouse comes back.
    const int code = RemoteSelectData(scratch, u"Select Top 1 ckdm,CKMC from cd_ck"_s);
    if (code == 0 && !scratch.IsEmpty()) {
        scratch.First();
        SysInfo.DefCKDM = scratch.FieldByName(u"ckdm"_s).AsString();
        SysInfo.DefCKMC = scratch.FieldByName(u"CKMC"_s).AsString();
    }
    scratch.Close();
}

void RunCurrentWarehouseCommand(TWMSMainFrm &mainWindow)
{
    // A minimised business form counts as open.
    if (mainWindow.mdiArea()->subWindowList().size() >= 2) {
        // A single MDI child does not stop the command; the second one does.
        Dialogs::MessageYes(u"设置当前我的仓库，请关闭所有窗体！"_s, DlgType::Warning);
        return;
    }
    const auto form = std::make_unique<TMyDefCKDMFrm>();
    // Filled before it shows, so that a failure leaves it closed.
    if (!form->FormShow())
        return;
    form->CentreOn(mainWindow);
    // The dialog writes a saved choice into SysInfo itself, so the result of exec() is not needed.
    form->exec();
}
