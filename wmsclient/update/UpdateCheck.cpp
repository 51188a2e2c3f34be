#include "wmsclient/update/UpdateCheck.h"

#include "platform/Errors.h"
#include "platform/widgets/Dialogs.h"
#include "rpc/SocketConnection.h"
#include "updatefiles/FileVersion.h"
#include "updatefiles/UpdateConnection.h"
#include "updatefiles/UpdateFiles.h"
#include "wmsclient/resources/ApplicationTitle.h"
#include "wmsclient/update/UpdaterLaunch.h"

#include <QFileInfo>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

void showError(const QString &text)
{
    Dialogs::MessageDlg(text, DlgType::Error, DlgButtons::Ok, mrOk);
}

// The server's answer, or nothing when there is none to act on.
std::optional<bool> askServer(TSocketConnection &link, const UpdateServerConfig &config)
{
    QVariantList args{UpdateFiles::ReadInstalledVersion(UpdateFiles::versionFilePath()),
                      config.customerId, config.softTypeCode};
    // What the server leaves in the arguments is of no use here.
    const QVariant answer = link.Call(u"CheckUpdateStatus"_s, args);
    if (answer.typeId() != QMetaType::Bool)
        return std::nullopt;
    return answer.toBool();
}

} // namespace

bool RunUpdateCheck()
{
    // Started once: the release this shell belongs to works, its predecessor's files go.
    UpdateFiles::ForgetPreviousRelease();
    if (!QFileInfo::exists(UpdateFiles::dataIniPath())) {
        showError(u"更新配置错误，请重新配置！"_s);
        return false;
    }
    try {
        const UpdateServerConfig config = UpdateFiles::ReadServerConfig(UpdateFiles::dataIniPath());
        // Released on every way out of this function, so exactly once.
        std::unique_ptr<TSocketConnection> link = NewUpdateConnection(config);
        try {
            link->Open();
        } catch (const Exception &error) {
            link.reset();
            showError(u"更新服务器连接失败！请检查Data.ini配置或网络设置！"_s + error.message());
            return false;
        }
        // Written on every start that reached the server, before it is asked. A folder too
        // full for this small file cannot take a release either, and an updater started
        // without it would lack its title: the check ends here, and says why.
        try {
            UpdateFiles::WriteUpdaterTitle(UpdateFiles::updaterIniPath(), ApplicationTitle());
        } catch (const EFileError &error) {
            link->Close();
            link.reset();
            showError(u"无法检查更新！"_s + error.message());
            return false;
        }
        const std::optional<bool> waiting = askServer(*link, config);
        link->Close();
        link.reset();
        if (!waiting.value_or(false))
            return false;
        StartUpdater();
        return true;
    } catch (const Exception &) {
        // Any other failure leaves the start-up as if no update were waiting.
        return false;
    }
}

QString VersionLabelText(const QString &executable)
{
    return u"版本信息："_s + FileVersionText(executable);
}
