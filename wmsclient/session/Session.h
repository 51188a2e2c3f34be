#pragma once

#include "sdk/SysInfo.h"

#include <QString>

class TDataSet;

// The one session record of the run, written on the main thread only.
extern TSYSINFO SysInfo;
// Whether the loader copies the goods table (the login's check box "加载商品档案").
extern bool LoadSpList;

// 32 lower-case hexadecimal digits of the MD5 of the text's GBK bytes.
QString PasswordDigest(const QString &text);
// Looks the operator up (OpID, OpName, PASSWORD, State) into dataSet; the result code.
int SelectOperator(TDataSet &dataSet, const QString &operatorNo);
// One INI value, or def when the file, section or key is missing.
QString ReadIniString(const QString &fileName, const QString &section, const QString &key,
                      const QString &def);
