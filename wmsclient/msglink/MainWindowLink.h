#pragma once

#include "wmsclient/msglink/MsgClientLink.h"

#include <QObject>

struct MainWindowHooks;
class MessageWindow;
class QDBusServiceWatcher;
class TBackgroundRefresh;
class TWMSMainFrm;

// What the main window needs to hear from the message client: its window handle, the link
// and the handlers of the window messages sent to it. A child of the main window named
// "MsgClientLink", made when the window is created.
class TMainWindowLink final : public QObject {
    Q_OBJECT
public:
    // The main window's link; made on first use.
    static TMainWindowLink &of(TWMSMainFrm &frm);

    qint32 handle() const;
    const TMsgClientLink &MsgClientLink() const { return m_link; }
    // The background refresh of the cache; made on first use, and says "基础资料已更新" in the
    // status bar after a run that changed it.
    TBackgroundRefresh &BaseDataRefresh();

    void Register();
    void Unregister();

    // WM_MSGCLIENT_NOTIFY: 7025 starts the reload of the permission lists, 7026 the merge of
    // the base-data changes into the cache in the background; both return at once.
    void WMMsgClientNotify(qint64 wParam, qint64 lParam);
    // WM_FOCUS_NAVIGATOR: the navigator takes the focus when it exists and can take it.
    void PorcUserMsg();

Q_SIGNALS:
    // Every WM_MSGCLIENT_NOTIFY, once handled.
    void notified(qint64 lParam);

private:
    explicit TMainWindowLink(TWMSMainFrm &frm);
    ~TMainWindowLink() override;
    qint64 windowProc(quint32 msg, qint64 wParam, qint64 lParam);
    void ownerChanged(const QString &newOwner);

    TWMSMainFrm &m_frm;
    MessageWindow *m_window;
    QDBusServiceWatcher *m_watcher;
    TMsgClientLink m_link;
    TBackgroundRefresh *m_refresh = nullptr;
    bool m_registered = false;
    bool m_registering = false;
};

// Sets the main window's registerMsgClient and unregisterMsgClient.
void InstallMsgClientLink(MainWindowHooks &hooks);
