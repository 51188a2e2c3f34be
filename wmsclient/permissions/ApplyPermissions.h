#pragma once

class TWMSMainFrm;
struct MainWindowHooks;

// Shows the menu items and navigator headers and buttons the operator may use and hides the
// rest; an administrator sees everything. A failure stops there and shows
// "权限控制错误，原因是：" with its text; what was set before it stays.
void ApplyPermissions(TWMSMainFrm &frm);

// Lets the main window apply the permissions when it is shown.
void InstallAccessControl(MainWindowHooks &hooks);
