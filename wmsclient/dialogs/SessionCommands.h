#pragma once

struct MainWindowHooks;

// The main window's commands "修改密码" and "切换用户".
void InstallSessionCommands(MainWindowHooks &hooks);
