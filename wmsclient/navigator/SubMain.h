#pragma once

#include "wmsclient/commands/CommandTargets.h"
#include "wmsclient/commands/ModuleTable.h"
#include "wmsclient/modules/DllModule.h"

#include <QFrame>
#include <QPointer>

#include <functional>

struct Command;
class QDockWidget;
class QLabel;
class QMainWindow;
class QMdiArea;
class QMdiSubWindow;
class TmxOutlookBarPro;
class TWMSMainFrm;

// The desktop (component name "SubMfrm", caption "桌面"): the main window's first MDI child,
// screen-sized behind the business forms for the whole run, with the bar of headers and
// buttons that open every form. It cannot be moved, sized, minimised or closed.
class TSubMfrm final : public QFrame, public NavigatorCommands {
    Q_OBJECT
public:
    explicit TSubMfrm(TWMSMainFrm &owner);
    ~TSubMfrm() override;

    QWidget *pnl1;
    QWidget *image1;
    QWidget *rightpnl;
    QMainWindow *dxDockSite2;
    QDockWidget *dxDockPanel2;
    TmxOutlookBarPro *mxOutlookBarPro;
    QWidget *Image2;
    QLabel *RzLabel2;

    // One record per module library, by the index of the module table.
    TDllModule Modules[ModuleLibraryCount];
    // Opens a form from a library; tests put a recorder here.
    using FormLoader = std::function<void(const QString &, const QString &, TDllModule &)>;
    FormLoader Loader = ::LoadDllForm;
    void LoadDllForm(const QString &LibraryFile, const QString &FormClassName, TDllModule &Module);

    // Adds the navigator to the window's MDI area and fits it.
    QMdiSubWindow *attach();
    QMdiSubWindow *subWindow() const;

    // The property captions, once, when first shown.
    void FormShow();
    // Left and top 0, the screen's width, the screen's height less 90.
    void FormPaint();
    void WMDisplayChange();
    // When the navigator becomes the active child, the child active before it is minimised.
    void WMMDIActivate(QMdiSubWindow *activated);

    // Runs a command of the command table: opens its form or runs its action.
    void Run(const Command &command);

    // "基础资料更新" and "我的当前仓库": the two commands that open no module form.
    void mxOutlookBarProHeaders0Buttons3Click() override;
    void mxOutlookBarProHeaders0Buttons6Click() override;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildBar();
    QRect fittedGeometry() const;

    TWMSMainFrm &m_owner;
    QPointer<QMdiSubWindow> m_sub;
    const QObject *m_filtered = nullptr; // compared only, never used
    QPointer<QMdiSubWindow> m_lastActive;
    bool m_shown = false;
    bool m_puttingAway = false;
};

// The navigator of the run, or nullptr while there is none.
extern TSubMfrm *SubMfrm;
