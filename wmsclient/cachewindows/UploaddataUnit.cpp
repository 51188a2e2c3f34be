/*
 * Runs a full refresh of the base tables behind a small modal progress window. The constructor
 * starts the timer, and its tick hands RefreshAll to RunCacheWork. A failure is shown in a message
 * box before the result closes the window.
 */
#include "wmsclient/cachewindows/UploaddataUnit.h"

#include "data/DataSet.h"
#include "platform/widgets/Dialogs.h"
#include "wmsclient/cache/CacheCopy.h"
#include "wmsclient/cache/CacheRefresh.h"
#include "wmsclient/cache/CacheSource.h"
#include "wmsclient/cache/CacheTables.h"
#include "wmsclient/cache/CacheTimer.h"
#include "wmsclient/cachewindows/CacheGauge.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Tuploaddatafrm::Tuploaddatafrm(QWidget *owner)
    // A title but no title-bar buttons.
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , Gauge1(new TCacheGauge(this))
    , Timer1(new QTimer(this))
    , Temp(new TDataSet(this, u"Temp"_s))
{
    setObjectName(u"uploaddatafrm"_s);
    setWindowTitle(u"正在更新本地临时数据，请稍后。。。"_s);
    setFixedSize(317, 51);

    Gauge1->setObjectName(u"Gauge1"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Gauge1);

    Timer1->setObjectName(u"Timer1"_s);
    Timer1->setInterval(CacheTimer::interval());
    connect(Timer1, &QTimer::timeout, this, &Tuploaddatafrm::Timer1Timer);
    // The tick needs a running event loop, so the work starts only once exec() runs and the caller
    // can still position the window first.
    Timer1->start();
}

void Tuploaddatafrm::CentreOn(const QWidget *mainWindow)
{
    QRect area;
    if (mainWindow)
        area = mainWindow->frameGeometry();
    else if (const QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->geometry();
    // The window's own centre is (158,25), so over a 1920x1080 area at the origin it lands at
    // (801,514).
    move(area.center() - rect().center());
}

void Tuploaddatafrm::Timer1Timer()
{
    // On No the window simply closes.
    Timer1->stop();
    QString why;
    const int result = RunCacheWork([this] { RefreshAll(); }, &why);
    // Said before the window closes: a refresh that failed must not look like one that worked.
    if (result != mrOk)
        Dialogs::MessageDlg(u"基础资料更新失败：%1\n%2"_s.arg(m_current, why), DlgType::Error,
                            DlgButtons::Ok, mrOk);
    done(result);
}

void Tuploaddatafrm::RefreshAll()
{
    const TLoceBaseFrm base;
    Gauge1->Reset(base.ComponentCount());
    const QString folder = CacheFolder();
    ShellLinkSource source;
    // Taken before the change state is read and held until the last table is done or an exception
    // leaves the function.
    const CacheWriteLock lock;
    const ChangeState changes = ChangeState::read(source);
    // Every table, the goods master included, whatever the log-in's check box said.
    for (const QString &table : base.TableNames()) {
        // Recorded before the fetch, because Timer1Timer puts this name in the failure message.
        m_current = table;
        Q_EMIT TableStarted(table);
        // Lets the window repaint between tables, since the loop occupies the thread that draws
        // it.
        QCoreApplication::processEvents();
        RefreshCacheTable(source, changes, folder, table);
        Gauge1->AddProgress(1);
    }
}
