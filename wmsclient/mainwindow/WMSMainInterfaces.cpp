// What the main window offers module forms: the session record, the notifications it
// ignores, the base-data refresh and the cached base data.
#include "wmsclient/mainwindow/WMSMain.h"

#include "platform/AppDir.h"
#include "platform/Guarded.h"
#include "wmsclient/cache/CacheTables.h"
#include "wmsclient/cache/CachedRows.h"
#include "wmsclient/cachewindows/LoaderStep.h"
#include "wmsclient/session/Session.h"

#include <QApplication>

namespace {

constexpr const char *MainFormProperty = "MainForm";
// Where the module forms keep their settings (config/): the shell's own folder.
constexpr const char *ProgramFolderProperty = "WmsProgramFolder";

} // namespace

void TWMSMainFrm::PublishAsMainForm()
{
    qApp->setProperty(MainFormProperty, QVariant::fromValue<QObject *>(this));
    qApp->setProperty(ProgramFolderProperty, AppDir::path());
}

void TWMSMainFrm::WithdrawAsMainForm()
{
    // A module must never reach a window that is gone; another window may have taken over.
    if (qApp && qApp->property(MainFormProperty).value<QObject *>() == this)
        qApp->setProperty(MainFormProperty, QVariant());
}

// A copy: the texts share their data with the record only until either side changes.
TSYSINFO TWMSMainFrm::GetSysInfo() const
{
    return SysInfo;
}

qint32 TWMSMainFrm::NotifyText(const QString &, qint32, qint32)
{
    return 0;
}
void TWMSMainFrm::NotifyValue(qint32) {}
void TWMSMainFrm::NotifyState(qint32) {}
qint32 TWMSMainFrm::NotifyCode(qint32, const QString &)
{
    return 0;
}

void TWMSMainFrm::RefreshBaseData()
{
    // Called from module code: nothing may unwind back into the library.
    runGuarded([this] { RunCacheRefresh(this); });
}

int TWMSMainFrm::CachedRows(const QString &table, WmsRows &rows, QString &error)
{
    // The refresh replaces files whole, so it is not waited for.
    return ReadCachedRows(CacheFolder(), table, rows, error);
}
