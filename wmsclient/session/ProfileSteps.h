#pragma once

class TDataSet;

// The operator profile step: reads the operator's Users row into users and sets
// SysInfo.IsAdmin, AllCKIF and CKDM. Shows "分割权限失败！" on any error.
void RunOperatorProfileStep(TDataSet &users);

// The company step: loads CacheData/CD_SYSINFO.dat into sysInfo and fills fields 8 to 26.
// Returns whether the file held a row (the caller then shows "使用者：" + company).
// Raises when the file cannot be read.
bool RunCompanyStep(TDataSet &sysInfo);
