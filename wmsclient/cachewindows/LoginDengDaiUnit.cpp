/*
 * Builds the frameless loading window and fills the local cache from one timer tick. The tick runs
 * the whole load inside RunCacheWork, whose result closes the dialog. The load refreshes the base
 * tables in list order, then the permission lists. Both report through ShowLoading, which keeps
 * the current name for the failure text.
 */
#include "wmsclient/cachewindows/LoginDengDaiUnit.h"

#include "data/DataSet.h"
#include "platform/widgets/Dialogs.h"
#include "wmsclient/access/DMLimitList.h"
#include "wmsclient/cache/CacheCopy.h"
#include "wmsclient/cache/CacheRefresh.h"
#include "wmsclient/cache/CacheSource.h"
#include "wmsclient/cache/CacheTables.h"
#include "wmsclient/cache/CacheTimer.h"
#include "wmsclient/cachewindows/CacheGauge.h"
#include "wmsclient/session/Session.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

using namespace Qt::StringLiterals;

TLoginDDFrm *LoginDDFrm = nullptr;

namespace {
QFont statusFont()
{
    QFont font;
    // SimSun where it is installed, else the nearest CJK face.
    font.setFamilies({u"SimSun"_s, u"NSimSun"_s, u"宋体"_s, u"AR PL UMing CN"_s,
                      u"Noto Serif CJK SC"_s, u"WenQuanYi Micro Hei"_s, u"Noto Sans CJK SC"_s});
    font.setPixelSize(16);
    return font;
}
} // namespace

TLoginDDFrm::TLoginDDFrm(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
    , Image1(new QLabel(this))
    , Gauge1(new TCacheGauge(this))
    , Label1(new QLabel(this))
    , Timer1(new QTimer(this))
    , Temp(new TDataSet(this, u"Temp"_s))
{
    setObjectName(u"LoginDDFrm"_s);
    setFixedSize(726, 365);

    Image1->setObjectName(u"Image1"_s);
    Image1->setGeometry(rect());
    Image1->setPixmap(QPixmap(u":/cache/LoginDengDai.jpg"_s));
    Image1->setScaledContents(true);

    Gauge1->setObjectName(u"Gauge1"_s);
    Gauge1->setGeometry(250, 314, 255, 20);

    Label1->setObjectName(u"Label1"_s);
    Label1->setGeometry(252, 341, width() - 252, 20);
    Label1->setFont(statusFont());
    QPalette pal = Label1->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    Label1->setPalette(pal);

    Timer1->setObjectName(u"Timer1"_s);
    // The interval is set here but the timer is not started, so a caller must start it or the
    // dialog stays open with nothing loading.
    Timer1->setInterval(CacheTimer::interval());
    connect(Timer1, &QTimer::timeout, this, &TLoginDDFrm::Timer1Timer);

    // The move places the top left corner: on a 1920x1080 screen at the origin, (959,539) less
    // (362,182) gives (597,357).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

TLoginDDFrm::~TLoginDDFrm()
{
    // Only the registered loader clears the global, so destroying another instance leaves it
    // alone.
    if (LoginDDFrm == this)
        LoginDDFrm = nullptr;
}

void TLoginDDFrm::Timer1Timer()
{
    // The load runs once, whatever happens below; on No the start-up sequence ends the program.
    Timer1->stop();
    QString why;
    const int result = RunCacheWork([this] { LoadAll(); }, &why);
    // The text is stored before done() ends exec(), so the caller can read it as soon as exec()
    // returns.
    if (result != mrOk)
        m_failure = u"基础资料加载失败：%1\n%2"_s.arg(m_current, why);
    done(result);
}

void TLoginDDFrm::LoadAll()
{
    TDMLimitList::ensure();
    const TLoceBaseFrm base;
    Gauge1->Reset(base.ComponentCount());
    const QString folder = CacheFolder();
    ShellLinkSource source;
    // Held until LoadAll returns or throws, so it also covers the permission lists.
    const CacheWriteLock lock;
    // Read once, so each table is refreshed against the same change state.
    const ChangeState changes = ChangeState::read(source);

    for (const QString &table : base.TableNames()) {
        // Without the goods master the older CD_SpList.dat, if any, stays as it is.
        const bool skip = !LoadSpList && table.compare(u"CD_SpList"_s, Qt::CaseInsensitive) == 0;
        if (!skip) {
            ShowLoading(table);
            RefreshCacheTable(source, changes, folder, table);
        }
        // A skipped table counts too, so the bar still reaches its maximum of 29.
        Gauge1->AddProgress(1);
    }

    ReloadLimitLists(SysInfo.OpID, true, [this](const QString &list) { ShowLoading(list); });
}

void TLoginDDFrm::ShowLoading(const QString &name)
{
    // Set before the fetch, so a failure in it is reported under this name.
    m_current = name;
    Label1->setText(u"正在加载："_s + name);
    Q_EMIT TableStarted(name);
    // The load runs inside the timer's slot, so without this the new label and bar would not be
    // painted until it ends.
    QCoreApplication::processEvents();
}
