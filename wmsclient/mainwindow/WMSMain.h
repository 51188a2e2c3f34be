#pragma once

#include "sdk/ServerLink.h"
#include "sdk/WmsInterfaces.h"
#include "wmsclient/commands/CommandTargets.h"

#include <QMainWindow>
#include <QPointer>

#include <exception>

struct Command;
class QMdiArea;
class QMenuBar;
class QTimer;
class TDataSet;
class TSocketConnection;
class TStatusPanels;

// Idle seconds of the idle timer: 16 bits wide, so shown and compared modulo 65536.
extern quint16 IdleSeconds;

// The main window (component name "WMSMainFrm"): the maximised MDI frame with the menu, the
// status bar, the idle timer and the application-wide error hook. The navigator and every
// business form are its MDI children. Module forms reach it as the application's property
// "MainForm" and ask it for the interfaces below (WMSMainInterfaces.cpp).
class TWMSMainFrm final : public QMainWindow,
                          public IWmsSysInfo,
                          public IWmsMainNotify,
                          public IWmsShellCommands,
                          public IWmsBaseDataCache,
                          public WindowCommands {
    Q_OBJECT
    Q_INTERFACES(IWmsSysInfo IWmsMainNotify IWmsShellCommands IWmsBaseDataCache)
public:
    explicit TWMSMainFrm(QWidget *parent = nullptr);
    ~TWMSMainFrm() override;

    QMenuBar *mm1;
    TStatusPanels *stat1;
    TDataSet *CD_SYSINFO;
    TDataSet *Users;
    TDataSet *cds;
    QTimer *Timer1;

    enum TTileMode { tbHorizontal, tbVertical };
    TTileMode TileMode = tbHorizontal;

    QMdiArea *mdiArea() const { return m_mdiArea; }
    // The desktop navigator, once created.
    QWidget *navigator() const { return m_navigator; }

    // Also run again by a switch of user.
    void FormCreate();
    void FormShow();
    void Timer1Timer();
    // The operator's input after the idle disconnect: the link is opened again before the
    // input is handled. A failure says nothing; the ticks go on trying.
    void WakeFromIdle();
    void ApplicationEvents1Exception(const std::exception &error);
    void FormCloseQuery(bool &canClose);

    // Runs a command of the navigator's buttons; nothing while there is no navigator.
    void RunNavigatorCommand(const Command &command);

    // The menu's own commands (wmsclient/commands/CommandTargets.h).
    void N9Click() override;
    void N33Click() override;
    void N19Click() override;
    void N26Click() override;
    void N27Click() override;
    void N29Click() override;
    void N30Click() override;
    void N31Click() override;
    void ShowMySpaceClick() override;

    void Tile();
    void Cascade();
    void ArrangeIcons();

    // For module forms.
    TSYSINFO GetSysInfo() const override;
    qint32 NotifyText(const QString &text, qint32 value1, qint32 value2) override;
    void NotifyValue(qint32 value) override;
    void NotifyState(qint32 value) override;
    qint32 NotifyCode(qint32 code, const QString &text) override;
    void RefreshBaseData() override;
    int CachedRows(const QString &table, WmsRows &rows, QString &error) override;

Q_SIGNALS:
    // The operator confirmed leaving and the window closed.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Sets and clears the application's property "MainForm" with the window's lifetime.
    void PublishAsMainForm();
    void WithdrawAsMainForm();
    // One attempt to open the link, under the wait cursor; settle lets it process messages
    // for a moment afterwards.
    void Reconnect(TSocketConnection &link, bool settle);

    QMdiArea *m_mdiArea;
    QPointer<QWidget> m_navigator;
    // Stands for the replaced window procedure of the MDI client: set once its scroll
    // bars are off, so that a second run of FormCreate stops there.
    bool m_clientScrollBarsOff = false;
    bool m_inTick = false;
};

// The main window of the run, or nullptr outside its lifetime.
extern TWMSMainFrm *WMSMainFrm;
