#include "peers/updater/UpdateJob.h"

#include "peers/updater/ReleaseInstall.h"
#include "platform/Errors.h"
#include "platform/system/ProcessList.h"
#include "rpc/SocketConnection.h"
#include "updatefiles/UpdateConnection.h"
#include "updatefiles/UpdateFiles.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

using namespace Qt::StringLiterals;

UpdateJob::UpdateJob(QString installFolder, QString shellTitle)
    : m_install(std::move(installFolder))
    , m_title(std::move(shellTitle))
{
}

// Sends the installed version with the customer and software type. An answer that does not have
// exactly two elements becomes an empty Release, which run() takes as nothing to install.
UpdateJob::Release UpdateJob::askServer()
{
    Q_EMIT status(u"正在连接更新服务器……"_s);
    const UpdateServerConfig config = UpdateFiles::ReadServerConfig(UpdateFiles::dataIniPath());
    std::unique_ptr<TSocketConnection> link;
    try {
        link = NewUpdateConnection(config);
        link->Open();
    } catch (const Exception &error) {
        throw Exception(u"更新服务器连接失败！请检查Data.ini配置或网络设置！"_s + error.message());
    }
    QVariantList args{UpdateFiles::ReadInstalledVersion(UpdateFiles::versionFilePath()),
                      config.customerId, config.softTypeCode};
    QVariantList answer;
    try {
        answer = link->Call(u"GetUpdateRelease"_s, args).toList();
    } catch (const Exception &) {
        throw Exception(u"无法从更新服务器取得新版本的信息！"_s);
    }
    if (answer.size() != 2)
        return {};
    return {answer[0].toString(), answer[1].toString()};
}

void UpdateJob::waitForShellToEnd()
{
    // Canonical paths resolve symbolic links, so the shell is recognised however it was started.
    // The path is empty when no shell file exists, and running() is then false.
    const QString shell =
        QFileInfo(m_install + u'/' + ReleaseInstall::shellName()).canonicalFilePath();
    const auto running = [&shell] {
        for (const ProcessList::Process &p : ProcessList::snapshot())
            if (!shell.isEmpty() && QFileInfo(p.executable).canonicalFilePath() == shell)
                return true;
        return false;
    };
    if (!running())
        return;
    Q_EMIT status(u"正在等待%1退出……"_s.arg(m_title));
    const QDeadlineTimer deadline(shellEndTimeoutMs);
    while (running()) {
        if (deadline.hasExpired())
            throw Exception(u"%1仍在运行，无法更新！请退出后重新启动。"_s.arg(m_title));
        // Polls ten times a second; with the default 60000 ms that is at most about 600 checks
        // before the deadline ends the wait.
        QThread::msleep(100);
    }
}

namespace {

// The process exists and is no zombie.
bool alive(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text[close + 2] != 'Z' && text[close + 2] != 'X';
}

} // namespace

void UpdateJob::startShell()
{
    const QString shell = m_install + u'/' + ReleaseInstall::shellName();
    if (!QProcess::startDetached(shell, {}, m_install))
        throw Exception(u"无法启动%1！"_s.arg(shell));
}

bool UpdateJob::newShellStarted()
{
    qint64 pid = 0;
    if (!QProcess::startDetached(m_install + u'/' + ReleaseInstall::shellName(), {}, m_install,
                                 &pid))
        return false;
    // The shell removes the previous release as it starts.
    const QString previous = UpdateFiles::previousReleaseFolder(m_install);
    const QDeadlineTimer deadline(shellStartTimeoutMs);
    while (QFileInfo::exists(previous)) {
        if (!alive(pid))
            return !QFileInfo::exists(previous);
        if (deadline.hasExpired())
            return true; // still starting: it forgets the previous release when it gets there
        QThread::msleep(50);
    }
    return true;
}

void UpdateJob::run()
{
    try {
        if (ReleaseInstall(QString(), m_install).undoInterruptedCommit())
            Q_EMIT status(u"上次中断的更新已撤销，已恢复原来的版本。"_s);
        const Release release = askServer();
        if (release.version.isEmpty()) {
            Q_EMIT status(u"没有需要安装的新版本。"_s);
            startShell();
            Q_EMIT finished(true, {});
            return;
        }
        const QString oldVersion = UpdateFiles::ReadInstalledVersion(UpdateFiles::versionFilePath());
        ReleaseInstall install(release.folder, m_install);
        Q_EMIT status(u"正在复制新版本%1……"_s.arg(release.version));
        try {
            install.stage([this](qint64 done, qint64 total) {
                Q_EMIT progress(total > 0 ? int(done * 100 / total) : 100);
            });
            install.verify(release.version);
            waitForShellToEnd();
            Q_EMIT status(u"正在安装新版本%1……"_s.arg(release.version));
            install.commit();
        } catch (...) {
            install.discard();
            throw;
        }
        UpdateFiles::WriteInstalledVersion(UpdateFiles::versionFilePath(), release.version);
        Q_EMIT status(u"已更新到版本%1，正在启动%2……"_s.arg(release.version, m_title));
        if (!newShellStarted()) {
            install.rollback();
            UpdateFiles::WriteInstalledVersion(UpdateFiles::versionFilePath(), oldVersion);
            throw Exception(u"新版本%1无法启动，已恢复原来的版本。"_s.arg(release.version));
        }
        Q_EMIT finished(true, {});
    } catch (const Exception &error) {
        Q_EMIT finished(false, error.message());
    }
}
