#pragma once

#include <QString>

class TDataSet;
class TWMSMainFrm;

// The first code of an operator's warehouse list (quoted codes separated by commas) without
// the quotes around it: items end at a comma or a blank, blanks before an item are dropped.
QString FirstWarehouseCode(const QString &list);
// Every code of such a list as an SQL literal, joined by commas ("" for an empty list).
QString QuotedWarehouseCodes(const QString &list);

// The choice of SysInfo.DefCKDM and DefCKMC at start-up and after a switch of user, from the
// operator's Users row (users) with scratch for the look-ups. Both are cleared first and set
// together: none chosen leaves both empty, a listed code missing from cd_ck has an empty name.
// An error of the warehouse-list branch shows "分割权限失败！"; any other is raised to the caller.
void ChooseCurrentWarehouse(TDataSet &users, TDataSet &scratch);

// "我的当前仓库": the dialog, when no business form is open.
void RunCurrentWarehouseCommand(TWMSMainFrm &mainWindow);
