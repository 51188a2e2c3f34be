#include "wmsclient/cache/BackgroundRefresh.h"

#include "platform/Errors.h"
#include "rpc/SocketConnection.h"
#include "wmsclient/cache/CacheRefresh.h"
#include "wmsclient/cache/CacheSource.h"
#include "wmsclient/cache/CacheTables.h"
#include "wmsclient/session/Session.h"
#include "wmsclient/serverlink/WMSDMServer.h"

#include <QThread>

using namespace Qt::StringLiterals;

struct TBackgroundRefresh::Outcome {
    // Set on the main thread before the run.
    struct {
        QString Address;
        int Port = 0;
        std::shared_ptr<TlsClient> Tls;
    } link;
    QString folder;
    bool withGoods = true;
    // Written by the run.
    int changed = 0;
    QString failure; // empty when it went well
};

void TBackgroundRefresh::runOnce(Outcome &run)
{
    TSocketConnection link;
    OpenOwnLink(link, run.link.Address, run.link.Port, run.link.Tls);
    OwnLinkSource source(link);
    const ChangeState state = ChangeState::read(source);
    // Without tracking there is nothing to merge; a whole copy waits for 基础资料更新.
    if (!state.tracked)
        return;
    const CacheWriteLock lock;
    const TLoceBaseFrm base;
    for (const QString &table : base.TableNames()) {
        // The goods master stays as the log-in left it when it was not loaded.
        if (!run.withGoods && table.compare(u"CD_SpList"_s, Qt::CaseInsensitive) == 0)
            continue;
        if (RefreshCacheTable(source, state, run.folder, table) != CacheRefreshed::Unchanged)
            ++run.changed;
    }
}

TBackgroundRefresh::TBackgroundRefresh(QObject *parent)
    : QObject(parent)
{
}

TBackgroundRefresh::~TBackgroundRefresh()
{
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void TBackgroundRefresh::Request()
{
    if (m_thread) {
        m_pending = true;
        return;
    }
    start();
}

void TBackgroundRefresh::start()
{
    const TWMSDMSERVER *module = TWMSDMSERVER::find();
    if (!module)
        return;
    // The shell's own link stays the clerk's: the run opens one of its own to the same server.
    const TSocketConnection &shellLink = *module->SocketServer;
    auto outcome = std::make_shared<Outcome>();
    outcome->link.Address = shellLink.Address;
    outcome->link.Port = shellLink.Port;
    outcome->link.Tls = shellLink.Tls;
    outcome->folder = CacheFolder();
    outcome->withGoods = LoadSpList;
    ++m_runs;
    m_thread = QThread::create([outcome] {
        try {
            runOnce(*outcome);
        } catch (const Exception &error) {
            outcome->failure = error.message();
        } catch (const std::exception &error) {
            outcome->failure = QString::fromLocal8Bit(error.what());
        } catch (...) {
            outcome->failure = u"未知错误"_s;
        }
    });
    connect(m_thread, &QThread::finished, this, [this, outcome] { finish(*outcome); });
    m_thread->start();
}

void TBackgroundRefresh::finish(const Outcome &outcome)
{
    m_thread->deleteLater();
    m_thread = nullptr;
    if (!outcome.failure.isEmpty()) {
        qWarning("WmsClient: the background refresh of the base data failed: %s",
                 qPrintable(outcome.failure));
        Q_EMIT Failed(outcome.failure);
    } else if (outcome.changed > 0) {
        Q_EMIT Updated();
    }
    if (std::exchange(m_pending, false))
        start();
}
