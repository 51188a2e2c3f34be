/*
 * Fills three of the main window's hooks: choosing the current warehouse with the window's own
 * data, creating and attaching the navigator, and running a command on it. The last one does
 * nothing for a widget that is not a TSubMfrm.
 */
#include "wmsclient/navigator/NavigatorHooks.h"

#include "wmsclient/mainwindow/MainWindowHooks.h"
#include "wmsclient/mainwindow/WMSMain.h"
#include "wmsclient/navigator/CurrentWarehouse.h"
#include "wmsclient/navigator/SubMain.h"

void InstallNavigatorHooks(MainWindowHooks &hooks)
{
    hooks.chooseCurrentWarehouse = [](TWMSMainFrm &frm) {
        ChooseCurrentWarehouse(*frm.Users, *frm.cds);
    };
    hooks.createNavigator = [](TWMSMainFrm &frm) -> QWidget * {
        // Owned by the window through its MDI area.
        auto *navigator = new TSubMfrm(frm);
        navigator->attach();
        return navigator;
    };
    hooks.runNavigatorCommand = [](QWidget &navigator, const Command &command) {
        if (auto *desktop = qobject_cast<TSubMfrm *>(&navigator))
            desktop->Run(command);
    };
}
