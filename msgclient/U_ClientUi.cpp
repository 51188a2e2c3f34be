// The main window's components and their layout.
#include "msgclient/U_Client.h"

#include "msgclient/CoolTrayIcon.h"
#include "msgclient/GuardedSlot.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The parent owns the button. It comes back unconnected; the signals are wired at the end of
// buildUi.
QPushButton *button(QWidget *parent, const QString &name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

QLabel *pane(QStatusBar *bar, int index, const QString &text)
{
    auto *label = new QLabel(text, bar);
    label->setObjectName(u"StatusPane"_s + QString::number(index));
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    // Only pane 1 has a stretch factor, so it takes the spare width and the other panes keep the
    // width of their text.
    bar->addWidget(label, index == 1 ? 1 : 0);
    return label;
}

} // namespace

// Runs first in the constructor, because FormCreate and the log and handle methods use the
// components made here. The socket and the timers are still null at this point, so nothing in here
// may call AddLog, which uses m_logRefresh.
void TQvMessageClinetFrm::buildUi()
{
    setObjectName(u"QvMessageClinetFrm"_s);
    setWindowTitle(u"Orvalt消息客户端程序"_s);
    // Title bar with the system menu only: no minimise, no maximise, no close button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint);
    setFixedSize(545, 258);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto *panel = new QWidget(central);
    panel->setObjectName(u"Panel1"_s);
    auto *tools = new QHBoxLayout(panel);
    tools->setContentsMargins(4, 4, 4, 4);
    // The buttons are created in the order they stand in the toolbar, which also makes it the
    // order the Tab key follows.
    RzBitBtn2 = button(panel, u"RzBitBtn2"_s, u"连接配置"_s);
    RzBitBtn5 = button(panel, u"RzBitBtn5"_s, u"测试连接"_s);
    RzBitBtn3 = button(panel, u"RzBitBtn3"_s, u"自动启动"_s);
    RzBitBtn4 = button(panel, u"RzBitBtn4"_s, u"保存日志"_s);
    BTN_RZQK = button(panel, u"BTN_RZQK"_s, u"清空日志"_s);
    RzBitBtn1 = button(panel, u"RzBitBtn1"_s, u"关闭"_s);
    for (QPushButton *b : {RzBitBtn2, RzBitBtn5, RzBitBtn3, RzBitBtn4, BTN_RZQK})
        tools->addWidget(b);
    // Takes up the free width, so that RzBitBtn1 stands apart at the far end of the toolbar.
    tools->addStretch();
    tools->addWidget(RzBitBtn1);
    layout->addWidget(panel);

    auto *group = new QGroupBox(u"消息日志"_s, central);
    // The style sheet below selects the box by this name; renaming one without the other drops the
    // border and the title position. Its top margin is half the font height: with a height of 16
    // the border starts 8 pixels down, level with the middle of the title.
    group->setObjectName(u"GroupBox1"_s);
    // The title sits on the frame's top line, inside the frame, as a group box's title does;
    // the toolkit's own style would set it above the frame, flush with its outer edge. The
    // frame lines up with the buttons above it.
    group->setStyleSheet(
        u"QGroupBox#GroupBox1 { border: 1px solid palette(mid); margin: %1px 4px 2px 4px; }"
        u"QGroupBox#GroupBox1::title { subcontrol-origin: margin; left: 8px; padding: 0 2px; }"_s
            .arg(group->fontMetrics().height() / 2));
    auto *groupLayout = new QVBoxLayout(group);
    Mem_Log = new QPlainTextEdit(group);
    Mem_Log->setObjectName(u"Mem_Log"_s);
    Mem_Log->setReadOnly(true);
    Mem_Log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The same number as MaxLogLines in U_Client.cpp. refreshLog usually appends just the new
    // lines, so the control has to drop its own oldest ones to stay in step with m_log. Change
    // both together.
    Mem_Log->setMaximumBlockCount(1001);
    // Tooltip colours taken from the control's own palette set the log apart from an editable
    // field without fixing any colour value.
    QPalette info = Mem_Log->palette();
    info.setColor(QPalette::Base, info.color(QPalette::ToolTipBase));
    info.setColor(QPalette::Text, info.color(QPalette::ToolTipText));
    Mem_Log->setPalette(info);
    groupLayout->addWidget(Mem_Log);
    HandleList = new QPlainTextEdit(group);
    HandleList->setObjectName(u"HandleList"_s);
    // Never meant for the eye: the control serves as storage for the registered window handles,
    // one per line. relay reads them through handleLines each time a number arrives, so its text
    // is program data, not decoration.
    HandleList->setVisible(false);
    groupLayout->addWidget(HandleList);
    // The group gets all the height that the toolbar leaves over.
    layout->addWidget(group, 1);
    setCentralWidget(central);

    QStatusBar *bar = statusBar();
    bar->setObjectName(u"StatusBar1"_s);
    bar->setSizeGripEnabled(false);
    pane(bar, 0, u"提供商"_s);
    pane(bar, 1, u"Orvalt软件"_s);
    pane(bar, 2, u"版本"_s);
    // The version the program's version note carries, as the shell shows its own.
    pane(bar, 3,
         u"%1.%2.%3.%4"_s.arg(WMS_VERSION_MAJOR)
             .arg(WMS_VERSION_MINOR)
             .arg(WMS_VERSION_PATCH)
             .arg(WMS_VERSION_TWEAK));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(u"PopupMenu1"_s);
    NXS = PopupMenu1->addAction(u"显示监控窗口"_s);
    NXS->setObjectName(u"NXS"_s);
    N10 = PopupMenu1->addAction(u"退出"_s);
    N10->setObjectName(u"N10"_s);
    // The icon is only prepared here, with hint, menu and picture; FormCreate shows it once the
    // rest of the window has been set up.
    CoolTrayIcon1 = new TCoolTrayIcon(this);
    CoolTrayIcon1->setObjectName(u"CoolTrayIcon1"_s);
    CoolTrayIcon1->setHint(u"Orvalt软件消息客户端程序"_s);
    CoolTrayIcon1->setPopupMenu(PopupMenu1);
    CoolTrayIcon1->setIcon(TCoolTrayIcon::defaultIcon());
    setWindowIcon(TCoolTrayIcon::defaultIcon());

    connect(RzBitBtn1, &QPushButton::clicked, this, guardedSlot([this] { RzBitBtn1Click(); }));
    connect(RzBitBtn2, &QPushButton::clicked, this, guardedSlot([this] { RzBitBtn2Click(); }));
    connect(RzBitBtn3, &QPushButton::clicked, this, guardedSlot([this] { RzBitBtn3Click(); }));
    connect(RzBitBtn4, &QPushButton::clicked, this, guardedSlot([this] { RzBitBtn4Click(); }));
    connect(RzBitBtn5, &QPushButton::clicked, this, guardedSlot([this] { RzBitBtn5Click(); }));
    connect(BTN_RZQK, &QPushButton::clicked, this, guardedSlot([this] { BTN_RZQKClick(); }));
    connect(NXS, &QAction::triggered, this, guardedSlot([this] { NXSClick(); }));
    connect(N10, &QAction::triggered, this, guardedSlot([this] { N10Click(); }));
    connect(CoolTrayIcon1, &TCoolTrayIcon::DblClick, this,
            guardedSlot([this] { CoolTrayIcon1DblClick(); }));
}
