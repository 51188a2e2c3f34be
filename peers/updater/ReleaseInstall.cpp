#include "peers/updater/ReleaseInstall.h"

#include "platform/Errors.h"
#include "platform/FileReplacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A release never brings these: they are this installation's, its enrolment included.
const QStringList installationFiles{u"data.ini"_s,        u"Data.dat"_s,    u"QvUpdate.ini"_s,
                                    u"ZZQv_Update.inf"_s, u"config.ini"_s,  u"site-ca.pem"_s,
                                    u"machine.pem"_s,     u"machine.key"_s};

constexpr qint64 kChunk = 1 << 20;

bool syncPath(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void copyFile(const QString &from, const QString &to, qint64 &done, qint64 total,
              const ReleaseInstall::Progress &progress)
{
    const QString name = QFileInfo(from).fileName();
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw Exception(u"无法读取新版本的文件%1！"_s.arg(name));
    // Every write checked and synced: a full disk raises instead of staging a short file.
    FileReplacement out(to, in.permissions());
    QByteArray buffer;
    while (!in.atEnd()) {
        buffer = in.read(kChunk);
        if (buffer.isEmpty() && in.error() != QFile::NoError)
            throw Exception(u"无法读取新版本的文件%1！"_s.arg(name));
        out.write(buffer);
        done += buffer.size();
        if (progress)
            progress(done, total);
    }
    out.commit();
}

} // namespace

ReleaseInstall::ReleaseInstall(QString releaseFolder, QString installFolder)
    : m_release(std::move(releaseFolder))
    , m_install(std::move(installFolder))
{
}

QString ReleaseInstall::shellName()
{
    return u"WmsClient"_s;
}

QString ReleaseInstall::stagingFolder() const
{
    return m_install + u"/.QvUpdate-new"_s;
}

QStringList ReleaseInstall::releaseFiles() const
{
    const QDir folder(m_release);
    if (m_release.isEmpty() || !folder.exists())
        throw Exception(u"新版本目录%1不存在！"_s.arg(m_release));
    QStringList files;
    for (const QFileInfo &info : folder.entryInfoList(QDir::Files, QDir::Name)) {
        if (installationFiles.contains(info.fileName(), Qt::CaseInsensitive))
            continue;
        files << info.fileName();
    }
    if (files.isEmpty())
        throw Exception(u"新版本目录%1中没有文件！"_s.arg(m_release));
    // The shell goes in last: until then the old shell and its old files stay together.
    if (files.removeAll(shellName()) > 0)
        files << shellName();
    return files;
}

void ReleaseInstall::stage(const Progress &progress)
{
    discard();
    const QStringList files = releaseFiles();
    if (!QDir().mkpath(stagingFolder()))
        throw Exception(u"无法在程序目录%1中建立临时目录！"_s.arg(m_install));
    qint64 total = 0;
    for (const QString &name : files)
        total += QFileInfo(m_release + u'/' + name).size();
    qint64 done = 0;
    for (const QString &name : files) {
        copyFile(m_release + u'/' + name, stagingFolder() + u'/' + name, done, total, progress);
        m_staged << name;
    }
    if (progress)
        progress(total, total);
}

void ReleaseInstall::commit()
{
    for (const QString &name : std::as_const(m_staged)) {
        const QByteArray from = QFile::encodeName(stagingFolder() + u'/' + name);
        const QByteArray to = QFile::encodeName(m_install + u'/' + name);
        if (std::rename(from.constData(), to.constData()) != 0)
            throw Exception(u"无法替换文件%1！"_s.arg(name));
    }
    syncPath(m_install);
    m_staged.clear();
    discard();
}

void ReleaseInstall::discard()
{
    QDir(stagingFolder()).removeRecursively();
}
