// The main window's commands: the toolbar, the tray icon and its menu.
#include "msgclient/U_Client.h"

#include "msgclient/MessageServerConfigUnit.h"
#include "platform/AnsiCodec.h"
#include "platform/AppDir.h"
#include "platform/FileReplacement.h"
#include "platform/system/Autostart.h"
#include "platform/widgets/Dialogs.h"

#include <QCloseEvent>
#include <QFile>
#include <QPlainTextEdit>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
const QString AutostartOkText = u"开机自动启动安装成功！"_s;
const QString AutostartFailedText = u"开机自动启动安装失败！或许你没有系统的管理员权限！"_s;
// The application title: a Linux desktop shows it from the program's desktop entries.
const QString ApplicationTitle = u"Orvalt消息服务客户端程序"_s;
const QString ExitQuestion = u"你确定要退出Orvalt客户端消息吗？退出后系统将不能正常收发消息！"_s;
} // namespace

bool TQvMessageClinetFrm::WriteRunValue(const QString &name, const QString &data)
{
    return Autostart::install(name, ApplicationTitle, data);
}

void TQvMessageClinetFrm::RzBitBtn3Click()
{
    // The fixed program name, not the name of the running file.
    const bool ok = WriteRunValue(u"QvMessageClient"_s, AppDir::filePath(u"QvMessageClient"_s));
    AddLog(ok ? AutostartOkText : AutostartFailedText);
}

void TQvMessageClinetFrm::RzBitBtn2Click()
{
    TMessageServerConfigFrm dialog(this);
    dialog.exec();
}

void TQvMessageClinetFrm::RzBitBtn4Click()
{
    const QString fileName = m_services.saveFile(this);
    if (fileName.isEmpty())
        return;
    QByteArray bytes;
    const QStringList lines = logLines();
    for (const QString &line : lines)
        bytes += Ansi::encode(line) + "\r\n";
    WriteWholeFile(fileName, bytes);
}

void TQvMessageClinetFrm::BTN_RZQKClick()
{
    // Lines, count and control are cleared together. With the count at 0, a refresh still pending
    // from an earlier AddLog returns at once.
    m_log.clear();
    m_unshown = 0;
    Mem_Log->clear();
}

void TQvMessageClinetFrm::RzBitBtn1Click()
{
    // Only the window goes: the socket and the heartbeat keep running, and m_log goes on
    // collecting lines.
    hide();
}

void TQvMessageClinetFrm::CoolTrayIcon1DblClick()
{
    // show() alone would leave a minimised window minimised.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void TQvMessageClinetFrm::NXSClick()
{
    // No action: the tray icon's double-click shows the window.
}

void TQvMessageClinetFrm::N10Click()
{
    if (Dialogs::MessageDlg(ExitQuestion, DlgType::Confirmation, DlgButtons::YesNo) != mrYes)
        return;
    // The query is optional and comes after the user's yes; a false from it keeps the program
    // running.
    if (m_closeQuery && !m_closeQuery())
        return;
    closeForGood();
}

void TQvMessageClinetFrm::setCloseQuery(std::function<bool()> query)
{
    m_closeQuery = std::move(query);
}

void TQvMessageClinetFrm::closeForGood()
{
    // Must be set first: close() calls closeEvent before it returns, and without the flag the
    // event is ignored.
    m_mayClose = true;
    close();
    // A further timeout would try to reconnect to the server while the program is ending.
    TM_Heartbeat->stop();
    Q_EMIT programEnd();
}

void TQvMessageClinetFrm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // refreshLog does nothing while Mem_Log is invisible, so lines logged in the meantime are
    // caught up here.
    refreshLog();
}

void TQvMessageClinetFrm::closeEvent(QCloseEvent *event)
{
    // Only the program's own end closes the window; the window manager cannot.
    if (m_mayClose)
        event->accept();
    else
        event->ignore();
}
