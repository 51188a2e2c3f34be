/*
 * Builds the main window and carries it from start-up to closing. The constructor sets up menu,
 * status bar, error handler and idle timer, then ends with FormCreate, which fills the status
 * panels and menu captions. A show made by the program runs FormShow for the navigator and
 * permissions. Steps supplied by other areas come through mainWindowHooks(), whose entries are
 * tested before they are called. Closing passes through FormCloseQuery, and closed() follows only
 * a Yes.
 */
#include "wmsclient/mainwindow/WMSMain.h"

#include "data/DataSet.h"
#include "platform/Guarded.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Dialogs.h"
#include "updatefiles/FileVersion.h"
#include "wmsclient/mainwindow/MainMenu.h"
#include "wmsclient/mainwindow/MainWindowHooks.h"
#include "wmsclient/mainwindow/MenuBarKey.h"
#include "wmsclient/mainwindow/StatusPanels.h"
#include "wmsclient/mainwindow/WakeOnInput.h"
#include "wmsclient/resources/ApplicationTitle.h"
#include "wmsclient/session/ProfileSteps.h"
#include "wmsclient/session/Session.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMenuBar>
#include <QTimer>

using namespace Qt::StringLiterals;

TWMSMainFrm *WMSMainFrm = nullptr;

MainWindowHooks &mainWindowHooks()
{
    // Constructed on the first call, so an area can set its entry even during static
    // initialisation, whatever the order.
    static MainWindowHooks hooks;
    return hooks;
}

namespace {

// One start-up step: a failure shows its warning and the next step still runs.
template <typename F> void step(const QString &warning, F f)
{
    try {
        f();
    } catch (...) {
        Dialogs::MessageYes(warning, DlgType::Warning);
    }
}

} // namespace

TWMSMainFrm::TWMSMainFrm(QWidget *parent)
    : QMainWindow(parent)
    , mm1(new QMenuBar(this))
    , stat1(new TStatusPanels(this))
    , CD_SYSINFO(new TDataSet(this, u"CD_SYSINFO"_s))
    , Users(new TDataSet(this, u"Users"_s))
    , cds(new TDataSet(this, u"cds"_s))
    , Timer1(new QTimer(this))
    , m_mdiArea(new QMdiArea(this))
{
    // Set before FormCreate, so hooks called from within the constructor already find the window
    // here.
    WMSMainFrm = this;
    PublishAsMainForm();
    setObjectName(u"WMSMainFrm"_s);
    setWindowTitle(ApplicationTitle());
    m_mdiArea->setObjectName(u"MDIClient"_s);
    m_mdiArea->setBackground(QColor(0xC0, 0xC0, 0xC0));
    setCentralWidget(m_mdiArea);
    setMenuBar(mm1);
    setStatusBar(stat1);
    BuildMainMenu(*this, *mm1);
    InstallMenuBarKey(*this, *mm1);

    TApplication::instance()->setExceptionHandler(
        [this](const std::exception &error) { ApplicationEvents1Exception(error); });

    Timer1->setObjectName(u"Timer1"_s);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, guarded([this](auto &&...) { Timer1Timer(); }));
    Timer1->start();
    InstallWakeOnInput(*this, [this] { WakeFromIdle(); });

    // Has to come last: it writes to the status panels and looks up menu actions by name, so both
    // must exist.
    FormCreate();
}

TWMSMainFrm::~TWMSMainFrm()
{
    Timer1->stop();
    // The handler captured this window and would otherwise be left with a dangling pointer.
    if (auto *app = TApplication::instance())
        app->setExceptionHandler({});
    // Another window may have taken over the pointer since; its entry is left alone.
    if (WMSMainFrm == this)
        WMSMainFrm = nullptr;
    WithdrawAsMainForm();
}

void TWMSMainFrm::FormCreate()
{
    MainWindowHooks &hooks = mainWindowHooks();
    // The profile step reports its own failures; anything that still escapes it is the same
    // failure.
    step(u"分割权限失败！"_s, [this] { RunOperatorProfileStep(*Users); });
    step(u"处理当前仓库失败！"_s, [&] {
        if (hooks.chooseCurrentWarehouse)
            hooks.chooseCurrentWarehouse(*this);
    });
    // A missing or damaged system-information file must not stop the later steps.
    step(u"读取系统信息失败！"_s, [this] {
        if (RunCompanyStep(*CD_SYSINFO))
            stat1->setPanelText(0, u"使用者："_s + SysInfo.company);
    });
    step(u"处理主模块Stat信息错误！"_s, [this] {
        stat1->setPanelText(2, FileVersionText(QCoreApplication::applicationFilePath()));
        stat1->setPanelText(4, SysInfo.OpName);
    });

    // Done once: a second run (after a switch of user) stops here.
    if (m_clientScrollBarsOff)
        return;
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_clientScrollBarsOff = true;

    // Being past the early return, this registers once per window, however often FormCreate runs.
    if (hooks.registerMsgClient)
        runGuarded([&] { hooks.registerMsgClient(*this); });

    const char *properties[] = {"N110", "N210", "N211", "N45", "N51", "N61", "N71", "N81"};
    const QString captions[] = {SysInfo.SpProperty1, SysInfo.SpProperty2, SysInfo.SpProperty3,
                                SysInfo.SpProperty4, SysInfo.SpProperty5, SysInfo.SpProperty6,
                                SysInfo.SpProperty7, SysInfo.SpProperty8};
    // The two arrays pair up by index: N110 gets SpProperty1, N210 gets SpProperty2, and so on to
    // N81 with SpProperty8. A name without an action is skipped.
    for (int i = 0; i < 8; ++i) {
        if (auto *item = findChild<QAction *>(QString::fromLatin1(properties[i])))
            item->setText(captions[i]);
    }
}

void TWMSMainFrm::FormShow()
{
    MainWindowHooks &hooks = mainWindowHooks();
    // m_navigator is a QPointer, so it turns null if the navigator is destroyed, and the next
    // FormShow creates another.
    if (!m_navigator && hooks.createNavigator)
        m_navigator = hooks.createNavigator(*this);
    if (hooks.applyPermissions)
        hooks.applyPermissions(*this);
}

void TWMSMainFrm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window, and must not apply the permissions again.
    if (!event->spontaneous())
        runGuarded([this] { FormShow(); });
}

void TWMSMainFrm::FormCloseQuery(bool &canClose)
{
    canClose = Dialogs::MessageDlg(u"你确定要离开本系统么?"_s, DlgType::Information,
                                   DlgButtons::YesNo)
               == mrYes;
    if (canClose && mainWindowHooks().unregisterMsgClient)
        mainWindowHooks().unregisterMsgClient(*this);
}

void TWMSMainFrm::closeEvent(QCloseEvent *event)
{
    // Starts false, so leaving takes an explicit Yes. FormCloseQuery sets it before unregistering,
    // so an exception there does not take the Yes back.
    bool canClose = false;
    runGuarded([&] { FormCloseQuery(canClose); });
    if (!canClose) {
        event->ignore();
        return;
    }
    event->accept();
    // Ends the event loop in RunMainWindowStep; the refusal path returns earlier and so keeps that
    // loop running.
    Q_EMIT closed();
}

void TWMSMainFrm::RunNavigatorCommand(const Command &command)
{
    if (m_navigator && mainWindowHooks().runNavigatorCommand)
        mainWindowHooks().runNavigatorCommand(*m_navigator, command);
}
