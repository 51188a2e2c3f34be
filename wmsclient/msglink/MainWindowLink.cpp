#include "wmsclient/msglink/MainWindowLink.h"

#include "common/QvMessageClient_TLB.h"
#include "common/WindowMessages.h"
#include "platform/winmsg/MessageWindow.h"
#include "wmsclient/access/MyThread.h"
#include "wmsclient/cache/BackgroundRefresh.h"
#include "wmsclient/mainwindow/MainWindowHooks.h"
#include "wmsclient/mainwindow/StatusPanels.h"
#include "wmsclient/mainwindow/WMSMain.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QMdiArea>
#include <QMdiSubWindow>

using namespace Qt::StringLiterals;

namespace {
// How long the status bar tells of a background refresh that changed the cache.
constexpr int updatedNoteMilliseconds = 5000;
} // namespace

TMainWindowLink &TMainWindowLink::of(TWMSMainFrm &frm)
{
    auto *link = frm.findChild<TMainWindowLink *>(u"MsgClientLink"_s, Qt::FindDirectChildrenOnly);
    return link ? *link : *new TMainWindowLink(frm);
}

TMainWindowLink::TMainWindowLink(TWMSMainFrm &frm)
    : QObject(&frm)
    , m_frm(frm)
    , m_window(new MessageWindow([this](quint32 msg, qint64 wParam,
                                        qint64 lParam) { return windowProc(msg, wParam, lParam); },
                                 this))
    , m_watcher(new QDBusServiceWatcher(QString::fromLatin1(QVMESSAGE_DBUS_SERVICE),
                                        QDBusConnection::sessionBus(),
                                        QDBusServiceWatcher::WatchForOwnerChange, this))
{
    setObjectName(u"MsgClientLink"_s);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                ownerChanged(newOwner);
            });
}

// The window goes without having left (the program ends): the object is dropped, its
// registration stays until the message client finds the window gone.
TMainWindowLink::~TMainWindowLink()
{
    if (!m_link.MsgObj.isEmpty())
        m_link.MsgObj.Release();
}

qint32 TMainWindowLink::handle() const
{
    return m_window->handle();
}

void TMainWindowLink::Register()
{
    m_registered = true;
    m_registering = true;
    RegisterMsgClient(m_link, handle());
    m_registering = false;
}

void TMainWindowLink::Unregister()
{
    m_registered = false;
    UnregisterMsgClient(m_link, handle());
}

// A message client that ended took our registration with it; one that takes its place gets
// it again, or the shell would hear nothing more until it is restarted.
void TMainWindowLink::ownerChanged(const QString &newOwner)
{
    // A registration under way reaches the new owner by itself (it may have started it).
    if (!m_registered || m_registering)
        return;
    if (newOwner.isEmpty()) {
        m_link.MsgObj.clear();
        return;
    }
    if (m_link.MsgObj.service() == newOwner)
        return;
    if (!m_link.MsgObj.isEmpty())
        m_link.MsgObj.Release();
    // Asked by its unique name, so that a client gone again meanwhile is not started anew.
    m_registering = true;
    m_link.MsgObj = QvMessageRef::createAt(newOwner);
    m_registering = false;
    if (!m_link.MsgObj.isEmpty())
        Register();
}

qint64 TMainWindowLink::windowProc(quint32 msg, qint64 wParam, qint64 lParam)
{
    if (msg == WM_MSGCLIENT_NOTIFY)
        WMMsgClientNotify(wParam, lParam);
    else if (msg == WM_FOCUS_NAVIGATOR)
        PorcUserMsg();
    return 0;
}

void TMainWindowLink::WMMsgClientNotify(qint64, qint64 lParam)
{
    if (qint32(lParam) == MSG_PERMISSIONS_CHANGED) {
        qInfo("WmsClient: message %d received, reloading the permission lists",
              MSG_PERMISSIONS_CHANGED);
        StartLimitListReload();
    } else if (qint32(lParam) == MSG_BASE_DATA_CHANGED) {
        qInfo("WmsClient: message %d received, merging the base-data changes",
              MSG_BASE_DATA_CHANGED);
        BaseDataRefresh().Request();
    }
    Q_EMIT notified(lParam);
}

TBackgroundRefresh &TMainWindowLink::BaseDataRefresh()
{
    if (!m_refresh) {
        m_refresh = new TBackgroundRefresh(this);
        connect(m_refresh, &TBackgroundRefresh::Updated, this, [this] {
            m_frm.stat1->showMessage(u"基础资料已更新"_s, updatedNoteMilliseconds);
        });
    }
    return *m_refresh;
}

void TMainWindowLink::PorcUserMsg()
{
    QWidget *navigator = m_frm.navigator();
    if (!navigator || !navigator->isVisible() || !navigator->isEnabled() ||
        navigator->focusPolicy() == Qt::NoFocus)
        return;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(navigator->parentWidget()))
        m_frm.mdiArea()->setActiveSubWindow(sub);
    navigator->setFocus(Qt::OtherFocusReason);
}

void InstallMsgClientLink(MainWindowHooks &hooks)
{
    hooks.registerMsgClient = [](TWMSMainFrm &frm) { TMainWindowLink::of(frm).Register(); };
    hooks.unregisterMsgClient = [](TWMSMainFrm &frm) { TMainWindowLink::of(frm).Unregister(); };
}
