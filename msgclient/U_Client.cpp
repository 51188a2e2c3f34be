#include "msgclient/U_Client.h"

#include "common/WindowMessages.h"
#include "msgclient/CoolTrayIcon.h"
#include "msgclient/GuardedSlot.h"
#include "msgclient/MessageClientConfig.h"
#include "platform/AnsiCodec.h"
#include "platform/StringRules.h"
#include "platform/system/NetworkState.h"
#include "platform/winmsg/MessageWindow.h"
#include "platform/winmsg/SendMessage.h"

#include <QElapsedTimer>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString ConnectedText = u"成功与消息服务器端连接！"_s;
const QString ConnectFailedText = u"与消息服务器端连接失败！"_s;
const QString HeartbeatSentText = u"成功发送心跳包至服务器！"_s;
const QString HeartbeatFailedText = u"发送心跳包至服务器失败！"_s;
const QString SentText = u"成功发送消息，消息序号为："_s;
const QString SendFailedText = u"发送消息失败，消息序号为："_s;
const QString ReceivedText = u"接收到服务器端消息，消息内容："_s;
const QString RejectedText = u"，不符合消息格式！系统不通知各界面"_s;
const QString AcceptedText = u"，系统将通知客户端界面"_s;

// Frames handled before the event loop gets a turn, so a flood never freezes the window, the
// tray or the automation object: at most this many, and no longer than this. Each relay is a
// synchronous call to every registered window, so the count alone bounds nothing.
constexpr int FramesPerTurn = 256;
constexpr qint64 TurnBudgetNs = 10 * 1000 * 1000;
// Bytes taken from the socket at a time; the socket buffers no more than this either,
// which leaves the rest to TCP flow control.
constexpr qint64 ReadChunk = 64 * 1024;
// A payload is shown in the log up to this many characters (numbers have at most 11).
constexpr qsizetype LoggedPayloadChars = 200;
constexpr qsizetype MaxLogLines = 1001;

QStringList linesOf(const QPlainTextEdit *edit)
{
    if (edit->document()->isEmpty())
        return {};
    return edit->toPlainText().split(u'\n');
}

} // namespace

MessageClientServices MessageClientServices::system()
{
    MessageClientServices s;
    s.now = [] { return QDateTime::currentDateTime(); };
    s.networkConnected = [] { return NetworkState::IsConnected(); };
    s.saveFile = [](QWidget *parent) { return QFileDialog::getSaveFileName(parent); };
    return s;
}

TQvMessageClinetFrm::TQvMessageClinetFrm(MessageClientServices services, QWidget *parent)
    : QMainWindow(parent)
    , m_services(std::move(services))
{
    buildUi();

    ClientSocket = new QTcpSocket(this);
    ClientSocket->setObjectName(u"ClientSocket"_s);
    ClientSocket->setReadBufferSize(ReadChunk);
    connect(ClientSocket, &QTcpSocket::readyRead, this,
            guardedSlot([this] { ClientSocketRead(); }));
    connect(ClientSocket, &QTcpSocket::disconnected, this,
            guardedSlot([this] { ClientSocketDisconnect(); }));
    connect(ClientSocket, &QTcpSocket::errorOccurred, this,
            guardedSlot([this] { ClientSocketError(); }));

    TM_Heartbeat = new QTimer(this);
    TM_Heartbeat->setObjectName(u"TM_Heartbeat"_s);
    TM_Heartbeat->setInterval(m_services.heartbeatIntervalMs);
    connect(TM_Heartbeat, &QTimer::timeout, this, guardedSlot([this] { TM_HeartbeatTimer(); }));
    TM_Heartbeat->start();

    // Laying out text costs far more than a frame: the log control catches up at most a few
    // times a second, and not at all while it is hidden.
    m_logRefresh = new QTimer(this);
    m_logRefresh->setSingleShot(true);
    m_logRefresh->setInterval(100);
    connect(m_logRefresh, &QTimer::timeout, this, [this] { refreshLog(); });

    m_window = new MessageWindow(
        [this](quint32 msg, qint64 wParam, qint64 lParam) { return WndProc(msg, wParam, lParam); },
        this);

    runGuarded([this] { FormCreate(); });
}

TQvMessageClinetFrm::~TQvMessageClinetFrm()
{
    // No message or socket event may reach a half-destroyed window.
    delete m_window;
    ClientSocket->disconnect(this);
    ClientSocket->abort();
}

qint32 TQvMessageClinetFrm::Handle() const
{
    return m_window->handle();
}

void TQvMessageClinetFrm::FormCreate()
{
    // The close button is left out of the title bar (see buildUi); closeEvent refuses the
    // rest. The program starts as a tray icon only (CoolTrayIcon1Startup).
    static bool told = false;
    if (!CoolTrayIcon1->showIcon() && !std::exchange(told, true))
        qInfo(
            "QvMessageClient: the desktop has no system tray; start with -Show to see the window");
    if (IsNetworkConnected())
        ConnectServer();
}

qint64 TQvMessageClinetFrm::WndProc(quint32 msg, qint64 /*wParam*/, qint64 lParam)
{
    // Window messages carry 32-bit values.
    if (msg == WM_MSGCLIENT_SEND)
        WMMsgClientSend(qint32(lParam));
    return 0;
}

bool TQvMessageClinetFrm::IsNetworkConnected() const
{
    return m_services.networkConnected();
}

bool TQvMessageClinetFrm::IsConnected() const
{
    return ClientSocket->state() == QAbstractSocket::ConnectedState;
}

bool TQvMessageClinetFrm::ConnectServer()
{
    if (!MessageClientConfig::exists())
        return false;
    const QString portText = MessageClientConfig::readPortText();
    const QString host = MessageClientConfig::readHost();
    ClientSocket->abort();
    // A new stream starts: the rest of a frame cut off by the old one is meaningless.
    m_inbox.discardIncomplete();
    const quint16 port = MessageClientConfig::portOf(portText); // raises for a bad Port
    if (Trim(host).isEmpty()) {
        AddLog(ConnectFailedText);
        return false;
    }
    // The attempt completes later; its outcome is not logged.
    ClientSocket->connectToHost(host, port);
    AddLog(ConnectedText);
    return true;
}

// "测试连接"
void TQvMessageClinetFrm::RzBitBtn5Click()
{
    if (IsConnected())
        AddLog(ConnectedText);
    else
        ConnectServer();
}

bool TQvMessageClinetFrm::writeFrame(const QByteArray &payload)
{
    // Without an established connection nothing is sent, and the caller says so.
    if (!IsConnected())
        return false;
    const QByteArray frame = MessageFrame::encode(payload);
    return ClientSocket->write(frame) == frame.size();
}

void TQvMessageClinetFrm::TM_HeartbeatTimer()
{
    TM_Heartbeat->stop();
    // The next keep-alive comes one interval after this one ended, however it ends.
    const auto restart = qScopeGuard([this] { TM_Heartbeat->start(); });
    if (!IsNetworkConnected()) {
        AddLog(HeartbeatFailedText);
        return;
    }
    if (!IsConnected() && !ConnectServer())
        return;
    AddLog(writeFrame(MessageFrame::keepAlivePayload()) ? HeartbeatSentText : HeartbeatFailedText);
}

void TQvMessageClinetFrm::WMMsgClientSend(qint32 number)
{
    if (!IsNetworkConnected()) {
        AddLog(HeartbeatFailedText);
        return;
    }
    if (!IsConnected() && !ConnectServer())
        return;
    const QByteArray payload = MessageFrame::numberPayload(number);
    const QString text = QString::fromLatin1(payload);
    AddLog((writeFrame(payload) ? SentText : SendFailedText) + text);
}

void TQvMessageClinetFrm::ClientSocketRead()
{
    pumpFrames();
}

void TQvMessageClinetFrm::drainSocket()
{
    // Bytes that arrived before the connection ended are still the server's frames.
    if (ClientSocket->bytesAvailable() > 0)
        m_inbox.append(ClientSocket->readAll());
}

void TQvMessageClinetFrm::ClientSocketDisconnect()
{
    drainSocket();
    ClientSocket->close();
    pumpFrames();
}

void TQvMessageClinetFrm::ClientSocketError()
{
    // Socket errors are not reported: the socket is closed and counts as not connected.
    drainSocket();
    ClientSocket->abort();
    pumpFrames();
}

void TQvMessageClinetFrm::pumpFrames()
{
    // A window handler that runs the event loop while it is notified must not start a
    // second pass: frames stay in order, window after window.
    if (m_pumping)
        return;
    m_pumping = true;
    const auto done = qScopeGuard([this] { m_pumping = false; });
    int budget = FramesPerTurn;
    QElapsedTimer turn;
    turn.start();
    QByteArray payload;
    while (budget > 0 && turn.nsecsElapsed() < TurnBudgetNs) {
        if (m_inbox.next(payload)) {
            --budget;
            handleFrame(payload);
        } else if (ClientSocket->bytesAvailable() > 0) {
            m_inbox.append(ClientSocket->read(ReadChunk));
        } else {
            return;
        }
    }
    if (!m_pumpQueued) {
        m_pumpQueued = true;
        QTimer::singleShot(0, this, guardedSlot([this] {
                               m_pumpQueued = false;
                               pumpFrames();
                           }));
    }
}

void TQvMessageClinetFrm::handleFrame(const QByteArray &payload)
{
    if (payload.isEmpty())
        return; // a zero-length frame: nothing happens
    // The payload's text ends at a zero byte.
    const qsizetype zero = payload.indexOf('\0');
    const QString text = Ansi::decode(zero < 0 ? payload : payload.left(zero));
    const QString shown =
        text.size() > LoggedPayloadChars ? text.left(LoggedPayloadChars) + u"…"_s : text;
    qint32 number = 0;
    if (!TryStrToInt(text, number)) {
        AddLog(ReceivedText + shown + RejectedText);
        return;
    }
    AddLog(ReceivedText + shown + AcceptedText);
    relay(number);
}

void TQvMessageClinetFrm::relay(qint32 number)
{
    const QStringList lines = handleLines();
    for (const QString &line : lines) {
        qint32 handle = 0;
        if (!TryStrToInt(line, handle))
            break; // a line that is not a number ends the walk
        // Synchronous, one window after the other; a dead window is skipped.
        WinMsg::SendMessage(handle, WM_MSGCLIENT_NOTIFY, 1, number);
    }
}

void TQvMessageClinetFrm::AddLog(const QString &text)
{
    // At most 1001 lines: beyond 1000, each new line first drops the oldest.
    if (m_log.size() > MaxLogLines - 1)
        m_log.removeFirst();
    m_log.append(m_services.now().toString(u"yy-MM-dd HH:mm"_s) + u":------"_s + text);
    ++m_unshown;
    if (!m_logRefresh->isActive())
        m_logRefresh->start();
}

void TQvMessageClinetFrm::refreshLog()
{
    if (m_unshown == 0 || !Mem_Log->isVisible())
        return;
    if (m_unshown >= m_log.size() || m_unshown > 100) {
        Mem_Log->setPlainText(m_log.join(u'\n'));
    } else {
        for (qsizetype i = m_log.size() - m_unshown; i < m_log.size(); ++i)
            Mem_Log->appendPlainText(m_log.at(i));
    }
    m_unshown = 0;
    Mem_Log->moveCursor(QTextCursor::End);
}

QStringList TQvMessageClinetFrm::logLines() const
{
    return m_log;
}

QStringList TQvMessageClinetFrm::handleLines() const
{
    return linesOf(HandleList);
}

void TQvMessageClinetFrm::setHandleLines(const QStringList &lines)
{
    HandleList->setPlainText(lines.join(u'\n'));
}

void TQvMessageClinetFrm::appendHandleLine(const QString &line)
{
    HandleList->appendPlainText(line);
}
