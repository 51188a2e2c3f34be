/*
 * Launches the updater as a detached process, so that it keeps running after this program ends.
 */
#include "wmsclient/update/UpdaterLaunch.h"

#include "platform/AppDir.h"
#include "platform/widgets/Dialogs.h"

#include <QProcess>

using namespace Qt::StringLiterals;

QString UpdaterPath()
{
    return AppDir::filePath(u"QvUpdate"_s);
}

bool StartUpdater()
{
    QProcess updater;
    updater.setProgram(UpdaterPath());
    // Otherwise the updater would inherit this process's current directory, whatever that is.
    updater.setWorkingDirectory(AppDir::path());
    if (updater.startDetached())
        return true;
    Dialogs::MessageDlg(u"无法启动更新程序QvUpdate，请检查程序目录中的QvUpdate！本程序将退出。"_s,
                        DlgType::Error, DlgButtons::Ok, mrOk);
    // RunUpdateCheck ignores this result and returns true either way.
    return false;
}
