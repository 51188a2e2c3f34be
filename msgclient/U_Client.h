#pragma once

#include "msgclient/MessageFrame.h"

#include <QDateTime>
#include <QMainWindow>

#include <functional>

class MessageWindow;
class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTcpSocket;
class QTimer;
class TCoolTrayIcon;

// What the main window takes from its surroundings; tests replace any of it.
struct MessageClientServices {
    std::function<QDateTime()> now;             // the clock of the log lines
    std::function<bool()> networkConnected;     // IsNetworkConnected
    std::function<QString(QWidget *)> saveFile; // the save dialog of "保存日志"
    int heartbeatIntervalMs = 400000;

    static MessageClientServices system();
};

// The message client's main window: the link to the message server, the log, the
// registration list and the tray icon.
class TQvMessageClinetFrm final : public QMainWindow {
    Q_OBJECT
public:
    explicit TQvMessageClinetFrm(MessageClientServices services = MessageClientServices::system(),
                                 QWidget *parent = nullptr);
    ~TQvMessageClinetFrm() override;

    // The window handle that AddHwnd hands out; WM_MSGCLIENT_SEND arrives there.
    qint32 Handle() const;

    bool ConnectServer();
    void AddLog(const QString &text);
    bool WriteRunValue(const QString &name, const QString &data);
    bool IsNetworkConnected() const;
    bool IsConnected() const;

    // HandleList, one registered window handle per line, in order of registration.
    QStringList handleLines() const;
    void setHandleLines(const QStringList &lines);
    void appendHandleLine(const QString &line);
    QStringList logLines() const;

    // Asked when the user ends the program from the tray menu; false keeps it running.
    void setCloseQuery(std::function<bool()> query);
    // Ends the program without asking.
    void closeForGood();

    // Event handlers, named after their components.
    void TM_HeartbeatTimer();
    void WMMsgClientSend(qint32 number);
    void ClientSocketRead();
    void ClientSocketDisconnect();
    void ClientSocketError();
    void RzBitBtn1Click();
    void RzBitBtn2Click();
    void RzBitBtn3Click();
    void RzBitBtn4Click();
    void RzBitBtn5Click();
    void BTN_RZQKClick();
    void CoolTrayIcon1DblClick();
    void NXSClick();
    void N10Click();

Q_SIGNALS:
    // The main window has closed for good: the program ends.
    void programEnd();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    void FormCreate();
    qint64 WndProc(quint32 msg, qint64 wParam, qint64 lParam);
    bool writeFrame(const QByteArray &payload);
    void drainSocket();
    void pumpFrames();
    void handleFrame(const QByteArray &payload);
    void relay(qint32 number);
    void refreshLog();

    MessageClientServices m_services;
    QPushButton *RzBitBtn1 = nullptr;
    QPushButton *RzBitBtn2 = nullptr;
    QPushButton *RzBitBtn3 = nullptr;
    QPushButton *RzBitBtn4 = nullptr;
    QPushButton *RzBitBtn5 = nullptr;
    QPushButton *BTN_RZQK = nullptr;
    QPlainTextEdit *Mem_Log = nullptr;
    QPlainTextEdit *HandleList = nullptr;
    TCoolTrayIcon *CoolTrayIcon1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *NXS = nullptr;
    QAction *N10 = nullptr;
    QTcpSocket *ClientSocket = nullptr;
    QTimer *TM_Heartbeat = nullptr;
    MessageWindow *m_window = nullptr;

    // The log's lines; Mem_Log shows them, brought up to date when it is visible.
    QStringList m_log;
    qsizetype m_unshown = 0;
    QTimer *m_logRefresh = nullptr;

    MessageFrame::Reader m_inbox;
    bool m_pumping = false;
    bool m_pumpQueued = false;
    bool m_mayClose = false;
    std::function<bool()> m_closeQuery;
};
