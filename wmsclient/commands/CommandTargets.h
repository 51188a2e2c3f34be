#pragma once

// The commands of the table that open no module form, as the two windows that run them
// implement them: the table names each by a member pointer into these, so a wrong handler
// does not compile, and knows neither window.

// The navigator's (TSubMfrm).
class NavigatorCommands {
public:
    // "基础资料更新" and "我的当前仓库".
    virtual void mxOutlookBarProHeaders0Buttons3Click() = 0;
    virtual void mxOutlookBarProHeaders0Buttons6Click() = 0;

protected:
    ~NavigatorCommands() = default;
};

// The main window's (TWMSMainFrm).
class WindowCommands {
public:
    // "修改密码" and "切换用户".
    virtual void N9Click() = 0;
    virtual void N33Click() = 0;
    // "退出系统".
    virtual void N19Click() = 0;
    // The window menu: tile across and down, cascade, arrange the icons, close every form.
    virtual void N26Click() = 0;
    virtual void N27Click() = 0;
    virtual void N29Click() = 0;
    virtual void N30Click() = 0;
    virtual void N31Click() = 0;
    // "显示我的地盘": the navigator's panel shown again after its close button hid it.
    virtual void ShowMySpaceClick() = 0;

protected:
    ~WindowCommands() = default;
};
