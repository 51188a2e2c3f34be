/*
 * Builds the desktop, fills its bar from the command table and keeps it fitted as an MDI child.
 * The constructor creates the widgets and the bar, then attach() must put them in the MDI area;
 * until then m_sub is null and the fitting steps do nothing. A button click goes to Run, which
 * calls a navigator action or opens a form through Loader. Screen changes, paints and the
 * sub-window's own events all lead to FormPaint, which corrects the geometry when it differs.
 */
#include "wmsclient/navigator/SubMain.h"

#include "platform/Errors.h"
#include "platform/Guarded.h"
#include "wmsclient/commands/CommandTable.h"
#include "wmsclient/mainwindow/SupplierInfo.h"
#include "wmsclient/mainwindow/WMSMain.h"
#include "wmsclient/navigator/mxOutlookBarPro.h"
#include "wmsclient/navigator/NavigatorPictures.h"
#include "wmsclient/session/Session.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

TSubMfrm *SubMfrm = nullptr;

namespace {

// A picture stretched over the whole widget, drawn at the widget's size.
class TPictureBox final : public QWidget {
public:
    using Paint = void (*)(QPainter &, const QRectF &);
    TPictureBox(const QString &name, Paint paint, QWidget *parent)
        : QWidget(parent)
        , m_paint(paint)
    {
        setObjectName(name);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_paint(p, QRectF(rect()));
    }

private:
    Paint m_paint;
};

// The supplier and its telephone, from the settings the status bar reads.
QString supplierLine()
{
    const SupplierInfo supplier = ReadSupplierInfo();
    // Both values go into one arg() call, so a supplier name that happens to contain "%2" is not
    // itself replaced by the telephone number.
    return u"技术支持：%1    咨询及售后服务电话：%2"_s.arg(supplier.name, supplier.phone);
}

const QColor cream(0xFF, 0xFB, 0xF0);

} // namespace

// Members are initialised in the order the header declares them, and several take an earlier one
// as parent: image1 needs pnl1, Image2 needs dxDockSite2, RzLabel2 needs Image2. Reordering the
// declarations would pass on a pointer that is not set yet.
TSubMfrm::TSubMfrm(TWMSMainFrm &owner)
    : QFrame(nullptr)
    , pnl1(new QWidget(this))
    , image1(new TPictureBox(u"image1"_s, NavigatorPictures::paintBanner, pnl1))
    , rightpnl(new QWidget(this))
    , dxDockSite2(new QMainWindow(rightpnl))
    , dxDockPanel2(new QDockWidget(u"我的地盘"_s, dxDockSite2))
    , mxOutlookBarPro(new TmxOutlookBarPro(dxDockPanel2))
    , Image2(new TPictureBox(u"Image2"_s, NavigatorPictures::paintBackground, dxDockSite2))
    , RzLabel2(new QLabel(Image2))
    , m_owner(owner)
{
    SubMfrm = this;
    setObjectName(u"SubMfrm"_s);
    setWindowTitle(u"桌面"_s);
    // The thin border that stays when the title bar and the sizing frame are gone.
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    pnl1->setObjectName(u"pnl1"_s);
    pnl1->setFixedHeight(61);
    auto *bannerLayout = new QVBoxLayout(pnl1);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    bannerLayout->addWidget(image1);

    rightpnl->setObjectName(u"rightpnl"_s);
    rightpnl->setAutoFillBackground(true);
    QPalette creamPalette = rightpnl->palette();
    creamPalette.setColor(QPalette::Window, cream);
    rightpnl->setPalette(creamPalette);

    dxDockSite2->setObjectName(u"dxDockSite2"_s);
    // A main window is always made a window of its own; this one is a panel.
    dxDockSite2->setWindowFlags(Qt::Widget);
    dxDockPanel2->setObjectName(u"dxDockPanel2"_s);
    dxDockPanel2->setAllowedAreas(Qt::LeftDockWidgetArea);
    dxDockPanel2->setFeatures(QDockWidget::DockWidgetFloatable | QDockWidget::DockWidgetClosable);
    dxDockPanel2->setWidget(mxOutlookBarPro);
    dxDockSite2->addDockWidget(Qt::LeftDockWidgetArea, dxDockPanel2);
    dxDockSite2->setCentralWidget(Image2);
    // The dock starts 233 pixels wide, and the same minimum width on the bar keeps it from being
    // dragged narrower.
    dxDockSite2->resizeDocks({dxDockPanel2}, {233}, Qt::Horizontal);
    mxOutlookBarPro->setMinimumWidth(233);

    RzLabel2->setObjectName(u"RzLabel2"_s);
    QFont footer;
    // Qt tries the families in order, so a machine without the first one falls back to a later
    // one.
    footer.setFamilies(
        {u"楷体_GB2312"_s, u"KaiTi"_s, u"AR PL UKai CN"_s, u"WenQuanYi Micro Hei"_s});
    footer.setPixelSize(19);
    footer.setBold(true);
    RzLabel2->setFont(footer);
    RzLabel2->setTextFormat(Qt::PlainText);
    RzLabel2->setText(supplierLine());
    RzLabel2->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    auto *pictureLayout = new QVBoxLayout(Image2);
    pictureLayout->addStretch();
    pictureLayout->addWidget(RzLabel2);

    auto *rightLayout = new QVBoxLayout(rightpnl);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(dxDockSite2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(pnl1);
    layout->addWidget(rightpnl, 1);

    buildBar();
}

TSubMfrm::~TSubMfrm()
{
    // A navigator created later may have taken over the global pointer, so it is cleared only
    // while it still points here.
    if (SubMfrm == this)
        SubMfrm = nullptr;
}

// Headers are added in table order, so a header's index is also its position on the bar and the
// number that a command's place.header refers to. Each header gets the commands with its index,
// ordered by slot: slots 2, 0, 1 in the table become buttons 0, 1, 2.
void TSubMfrm::buildBar()
{
    const auto headers = CommandHeaders();
    for (int index = 0; index < int(headers.size()); ++index) {
        TmxHeader *header = mxOutlookBarPro->addHeader(QString::fromLatin1(headers[index].name),
                                                       QString::fromUtf16(headers[index].caption));
        const QIcon icon = NavigatorPictures::buttonIcon(index);
        std::vector<const Command *> buttons;
        for (const Command &command : Commands()) {
            if (command.place.header == index)
                buttons.push_back(&command);
        }
        // The sort is not stable, so two commands of one header need different slots to have a
        // defined order.
        std::ranges::sort(buttons, {}, [](const Command *c) { return c->place.slot; });
        for (const Command *command : buttons) {
            QToolButton *button =
                header->addButton(QString::fromLatin1(command->place.button),
                                  QString::fromUtf16(command->buttonCaption()), icon);
            // The click keeps a pointer into the command table, so the table's entries must stay
            // where they are for as long as the button exists.
            connect(button, &QToolButton::clicked, this,
                    guarded([this, command](auto &&...) { Run(*command); }));
        }
    }
    mxOutlookBarPro->setActiveHeader(0);
}

// The new sub-window takes over the desktop, so the MDI area owns both from here on. The
// activation signal is connected before show(), so an activation caused by showing the window is
// already recorded in m_lastActive.
QMdiSubWindow *TSubMfrm::attach()
{
    QMdiArea *area = m_owner.mdiArea();
    m_sub = area->addSubWindow(this, Qt::SubWindow | Qt::FramelessWindowHint);
    m_sub->setObjectName(u"SubMfrmWindow"_s);
    m_sub->setSystemMenu(nullptr);
    m_sub->installEventFilter(this);
    m_filtered = m_sub;
    connect(area, &QMdiArea::subWindowActivated, this,
            guarded([this](QMdiSubWindow *w) { WMMDIActivate(w); }));
    // Takes any arguments and drops them, because the signals it serves pass different ones: a
    // rectangle from geometryChanged, a screen from primaryScreenChanged.
    const auto display = guarded([this](auto &&...) { WMDisplayChange(); });
    const auto watchScreen = [this, display](QScreen *screen) {
        if (screen)
            connect(screen, &QScreen::geometryChanged, this, display);
    };
    // screens() lists only the screens present now; screenAdded below brings later ones under the
    // same watch.
    for (QScreen *screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, watchScreen);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, display);
    m_sub->setGeometry(fittedGeometry());
    m_sub->show();
    return m_sub;
}

QMdiSubWindow *TSubMfrm::subWindow() const
{
    return m_sub;
}

void TSubMfrm::LoadDllForm(const QString &LibraryFile, const QString &FormClassName,
                           TDllModule &Module)
{
    Loader(LibraryFile, FormClassName, Module);
}

// A command with a navigatorAction runs that member function on this object and opens nothing.
// Otherwise command.library indexes both the library names and Modules, so all forms of one
// library share one TDllModule record. The index must be below ModuleLibraryCount.
void TSubMfrm::Run(const Command &command)
{
    if (command.navigatorAction) {
        (this->*command.navigatorAction)();
        return;
    }
    LoadDllForm(QString::fromLatin1(ModuleLibraries[command.library]),
                QString::fromLatin1(command.formClass), Modules[command.library]);
}

void TSubMfrm::FormShow()
{
    // These texts replace the captions buildBar took from the command table. They are read at this
    // moment, so SysInfo must be filled before the desktop is first shown.
    const QString captions[] = {SysInfo.SpProperty1, SysInfo.SpProperty2, SysInfo.SpProperty3,
                                SysInfo.SpProperty4, SysInfo.SpProperty5, SysInfo.SpProperty6,
                                SysInfo.SpProperty7, SysInfo.SpProperty8};
    for (int i = 0; i < 8; ++i) {
        // The array counts from 0 and the button names from 1: captions[0] goes to
        // Btnmx_SpProperty1, captions[7] to Btnmx_SpProperty8. A button that is not on the bar is
        // skipped without an error.
        QToolButton *b =
            mxOutlookBarPro->button(u"btn_PROINFO"_s, u"Btnmx_SpProperty%1"_s.arg(i + 1));
        if (b) {
            b->setText(captions[i]);
            b->setAccessibleName(captions[i]);
        }
    }
}

// A screen of 1920 by 1080 gives 1920 by 990 at the top left of the MDI area. With no screen to
// ask, 800 by 600 is assumed, giving 800 by 510.
QRect TSubMfrm::fittedGeometry() const
{
    const QScreen *s = m_owner.screen();
    if (!s)
        s = QGuiApplication::primaryScreen();
    const QSize size = s ? s->size() : QSize(800, 600);
    return QRect(0, 0, size.width(), size.height() - 90);
}

// setGeometry causes Move and Resize events, which the event filter answers with another
// FormPaint. The comparison ends that cycle once the geometry matches.
void TSubMfrm::FormPaint()
{
    if (m_sub && m_sub->geometry() != fittedGeometry())
        m_sub->setGeometry(fittedGeometry());
}

void TSubMfrm::WMDisplayChange()
{
    FormPaint();
}

// If form A is active and the desktop is then activated, A is minimised; going from A to form B
// only updates m_lastActive. A null activation is ignored and leaves m_lastActive alone. The
// pointers are QPointers, so a form closed in the meantime reads as null and is not touched.
void TSubMfrm::WMMDIActivate(QMdiSubWindow *activated)
{
    if (!activated || m_puttingAway)
        return;
    const QPointer<QMdiSubWindow> previous = m_lastActive;
    m_lastActive = activated;
    if (activated != m_sub || !previous || previous == m_sub)
        return;
    // Minimising the form passes the activation on to another child; the desktop keeps it.
    m_puttingAway = true;
    // Minimising and reactivating can emit subWindowActivated again before they return. The flag
    // makes those nested calls leave at the top, and the guard clears it on every way out, an
    // exception included.
    const auto done = qScopeGuard([this] { m_puttingAway = false; });
    previous->showMinimized();
    QMdiArea *area = m_owner.mdiArea();
    if (area->activeSubWindow() != m_sub)
        area->setActiveSubWindow(m_sub);
    m_lastActive = m_sub;
}

void TSubMfrm::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    if (m_shown)
        return;
    // A show event comes each time the desktop becomes visible again. The flag is set before the
    // call, so a FormShow that fails is not repeated at the next show.
    m_shown = true;
    runGuarded([this] { FormShow(); });
}

void TSubMfrm::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    // Refitted after the paint, not inside it.
    if (m_sub && m_sub->geometry() != fittedGeometry())
        QTimer::singleShot(0, this, [this] { runGuarded([this] { FormPaint(); }); });
}

// The sub-window asks its widget to close before it closes itself, so refusing here keeps both
// open.
void TSubMfrm::closeEvent(QCloseEvent *event)
{
    event->ignore();
}

bool TSubMfrm::eventFilter(QObject *watched, QEvent *event)
{
    // A raw pointer: the sub-window may be half destroyed when its last events arrive.
    if (watched == m_filtered) {
        switch (event->type()) {
        case QEvent::WindowStateChange:
            // Never minimised or maximised: back to the fitted normal window.
            if (m_sub->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))
                QTimer::singleShot(0, this, [this] {
                    // The sub-window may be gone by the time the timer fires, so it is checked
                    // again.
                    if (m_sub) {
                        m_sub->showNormal();
                        FormPaint();
                    }
                });
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // Runs after the sub-window has finished with the event. With this as the context, the
            // call is dropped if the desktop is destroyed first.
            QTimer::singleShot(0, this, [this] { runGuarded([this] { FormPaint(); }); });
            break;
        default:
            break;
        }
    }
    // Events are only watched, not consumed, so the sub-window still handles them itself.
    return QFrame::eventFilter(watched, event);
}
