// The navigator's two commands that open no module form.
#include "wmsclient/cachewindows/LoaderStep.h"
#include "wmsclient/mainwindow/WMSMain.h"
#include "wmsclient/navigator/CurrentWarehouse.h"
#include "wmsclient/navigator/SubMain.h"

// "基础资料更新": the refresh window, modal, freed when it closes.
void TSubMfrm::mxOutlookBarProHeaders0Buttons3Click()
{
    // Written out by hand because there is no form class name to hand to OpenModuleForm; the work
    // is a free function instead. It is given the main window, not the navigator, as a pointer.
    // That pointer cannot be null, since m_owner is a reference bound in the constructor, and for
    // the same reason the main window has to outlive the navigator.
    RunCacheRefresh(&m_owner);
}

// "我的当前仓库".
void TSubMfrm::mxOutlookBarProHeaders0Buttons6Click()
{
    // Like the refresh command, this bypasses OpenModuleForm and acts on the main window, here
    // passed by reference. The slot takes no arguments and does not look at its sender, so it
    // behaves the same whether a button click or RunHandler starts it.
    RunCurrentWarehouseCommand(m_owner);
}
