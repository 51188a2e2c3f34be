#pragma once

#include "wmsclient/modules/DllModule.h"
#include "wmsclient/modules/ModuleTable.h"

#include <QFrame>
#include <QPointer>

#include <functional>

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
class TSubMfrm final : public QFrame {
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

    // Runs the click handler of that name; raises when there is none.
    void RunHandler(const char *handler);

public Q_SLOTS:
    void mxOutlookBarProHeaders0Buttons1Click();
    void mxOutlookBarProHeaders0Buttons2Click();
    void mxOutlookBarProHeaders0Buttons3Click();
    void mxOutlookBarProHeaders0Buttons4Click();
    void mxOutlookBarProHeaders0Buttons5Click();
    void mxOutlookBarProHeaders0Buttons6Click();
    void mxOutlookBarProHeaders0Buttons7Click();
    void mxOutlookBarProHeaders1Buttons0Click();
    void mxOutlookBarProHeaders1Buttons1Click();
    void mxOutlookBarProHeaders1Buttons2Click();
    void mxOutlookBarProHeaders1Buttons3Click();
    void mxOutlookBarProHeaders1Buttons4Click();
    void mxOutlookBarProHeaders1Buttons5Click();
    void mxOutlookBarProHeaders1Buttons6Click();
    void mxOutlookBarProHeaders1Buttons7Click();
    void mxOutlookBarProHeaders1Buttons8Click();
    void mxOutlookBarProHeaders1Buttons9Click();
    void mxOutlookBarProHeaders2Buttons0Click();
    void mxOutlookBarProHeaders2Buttons1Click();
    void mxOutlookBarProHeaders2Buttons2Click();
    void mxOutlookBarProHeaders2Buttons3Click();
    void mxOutlookBarProHeaders2Buttons4Click();
    void mxOutlookBarProHeaders2Buttons5Click();
    void mxOutlookBarProHeaders2Buttons6Click();
    void mxOutlookBarProHeaders2Buttons7Click();
    void mxOutlookBarProHeaders2Buttons8Click();
    void mxOutlookBarProHeaders2Buttons9Click();
    void mxOutlookBarProHeaders2Buttons10Click();
    void mxOutlookBarProHeaders3Buttons0Click();
    void mxOutlookBarProHeaders3Buttons1Click();
    void mxOutlookBarProHeaders3Buttons2Click();
    void mxOutlookBarProHeaders3Buttons3Click();
    void mxOutlookBarProHeaders3Buttons4Click();
    void mxOutlookBarProHeaders3Buttons5Click();
    void mxOutlookBarProHeaders3Buttons6Click();
    void mxOutlookBarProHeaders3Buttons7Click();
    void mxOutlookBarProHeaders3Buttons10Click();
    void mxOutlookBarProHeaders3Buttons11Click();
    void mxOutlookBarProHeaders3Buttons12Click();
    void mxOutlookBarProHeaders3Buttons13Click();
    void mxOutlookBarProHeaders4Buttons1Click();
    void mxOutlookBarProHeaders4Buttons3Click();
    void mxOutlookBarProHeaders4Buttons4Click();
    void mxOutlookBarProHeaders4Buttons5Click();
    void mxOutlookBarProHeaders4Buttons6Click();
    void mxOutlookBarProHeaders4Buttons8Click();
    void mxOutlookBarProHeaders5Buttons0Click();
    void mxOutlookBarProHeaders5Buttons1Click();
    void mxOutlookBarProHeaders5Buttons2Click();
    void mxOutlookBarProHeaders5Buttons3Click();
    void mxOutlookBarProHeaders5Buttons4Click();
    void mxOutlookBarProHeaders5Buttons5Click();
    void mxOutlookBarProHeaders6Buttons0Click();
    void mxOutlookBarProHeaders6Buttons1Click();
    void mxOutlookBarProHeaders6Buttons2Click();
    void mxOutlookBarProHeaders6Buttons3Click();
    void mxOutlookBarProHeaders6Buttons4Click();
    void mxOutlookBarProHeaders7Buttons5Click();
    void mxOutlookBarProHeaders7Buttons6Click();
    void mxOutlookBarProHeaders7Buttons7Click();
    void mxOutlookBarProHeaders8Buttons0Click();
    void mxOutlookBarProHeaders8Buttons1Click();
    void mxOutlookBarProHeaders9Buttons0Click();
    void mxOutlookBarProHeaders9Buttons1Click();
    void mxOutlookBarProHeaders9Buttons2Click();
    void mxOutlookBarProHeaders9Buttons3Click();
    void mxOutlookBarProHeaders9Buttons4Click();
    void mxOutlookBarProHeaders9Buttons5Click();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildBar();
    void OpenModuleForm(const char *formClass);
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
