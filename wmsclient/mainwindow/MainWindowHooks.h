#pragma once

#include <functional>

class QWidget;
class TWMSMainFrm;
struct Command;

// The steps of the main window that other areas supply. An empty entry is skipped, so the
// window runs before those areas exist; each area sets its entry when it is linked in.
struct MainWindowHooks {
    // FormCreate step 3: sets SysInfo.DefCKDM and DefCKMC. Errors show "处理当前仓库失败！".
    std::function<void(TWMSMainFrm &)> chooseCurrentWarehouse;
    // FormCreate step 7 and the Yes of the closing question.
    std::function<void(TWMSMainFrm &)> registerMsgClient;
    std::function<void(TWMSMainFrm &)> unregisterMsgClient;
    // FormShow: creates the navigator (an MDI child of the window) once.
    std::function<QWidget *(TWMSMainFrm &)> createNavigator;
    // A menu command that the navigator's buttons run too, on the navigator created above.
    std::function<void(QWidget &navigator, const Command &)> runNavigatorCommand;
    // FormShow, after the navigator exists.
    std::function<void(TWMSMainFrm &)> applyPermissions;
    // The commands "修改密码" (N9) and "切换用户" (N33).
    std::function<void(TWMSMainFrm &)> changePassword;
    std::function<void(TWMSMainFrm &)> switchUser;
};

MainWindowHooks &mainWindowHooks();
