#pragma once

struct MainWindowHooks;

// The main window's navigator and current-warehouse steps.
void InstallNavigatorHooks(MainWindowHooks &hooks);
