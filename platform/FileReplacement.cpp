#include "platform/FileReplacement.h"

#include "platform/Errors.h"
#include "platform/SystemErrors.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

mode_t modeOf(QFileDevice::Permissions p)
{
    mode_t mode = 0;
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR}, {QFileDevice::WriteOwner, S_IWUSR},
        {QFileDevice::ExeOwner, S_IXUSR},  {QFileDevice::ReadGroup, S_IRGRP},
        {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH}, {QFileDevice::WriteOther, S_IWOTH},
        {QFileDevice::ExeOther, S_IXOTH}};
    for (const auto &[flag, bit] : bits)
        if (p.testFlag(flag))
            mode |= bit;
    return mode;
}

QString resolvedTarget(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (info.isSymLink()) {
        const QString target = info.symLinkTarget();
        if (!target.isEmpty())
            return target;
    }
    return fileName;
}

// Why a file could not be written, in the words a clerk understands; the system's own
// text for the rarer causes.
QString WriteErrorText(int error)
{
    switch (error) {
    case ENOSPC: return u"磁盘空间不足"_s;
    case EDQUOT: return u"磁盘配额已用完"_s;
    case EFBIG: return u"文件超过了允许的大小"_s;
    case EACCES:
    case EPERM: return u"没有写入权限"_s;
    case EROFS: return u"文件系统是只读的"_s;
    case ENOENT:
    case ENOTDIR: return u"文件夹不存在"_s;
    case EISDIR: return u"它是一个文件夹"_s;
    case EIO: return u"磁盘读写错误"_s;
    case ENAMETOOLONG: return u"文件名太长"_s;
    case EMFILE:
    case ENFILE: return u"打开的文件太多"_s;
    default: return SystemErrorText(error);
    }
}

} // namespace

FileReplacement::FileReplacement(QString fileName, std::optional<QFileDevice::Permissions> permissions)
    : m_fileName(resolvedTarget(fileName))
{
    const QByteArray target = QFile::encodeName(m_fileName);
    // A name unique to this process and object, in the target's folder so that the rename
    // stays on one file system.
    m_tempPath = target + ".new-" + QByteArray::number(::getpid()) + '-' +
                 QByteArray::number(quintptr(this), 16);
    struct stat old {};
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        fail(WriteErrorText(EISDIR));
    // The new file takes the given permissions, or the old file's, or the umask's default;
    // until then it is its owner's alone, so a private file is never readable by others.
    const std::optional<mode_t> mode =
        permissions ? std::optional<mode_t>(modeOf(*permissions))
                    : exists ? std::optional<mode_t>(old.st_mode & 07777) : std::nullopt;
    m_fd = ::open(m_tempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                  mode ? S_IRUSR | S_IWUSR : 0666);
    if (m_fd < 0)
        failWithErrno(errno);
    m_created = true;
    if (mode && ::fchmod(m_fd, *mode) != 0)
        failWithErrno(errno);
}

FileReplacement::~FileReplacement()
{
    cancel();
}

void FileReplacement::cancel()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (m_created)
        ::unlink(m_tempPath.constData());
    m_created = false;
}

void FileReplacement::fail(const QString &why)
{
    cancel();
    throw EFileWriteError(m_fileName, why);
}

void FileReplacement::failWithErrno(int error)
{
    fail(WriteErrorText(error));
}

void FileReplacement::write(QByteArrayView bytes)
{
    if (m_fd < 0)
        throw EFileError(u"无法写入文件“%1”：写入已被放弃"_s.arg(m_fileName));
    const char *at = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, at, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            failWithErrno(n < 0 ? errno : ENOSPC);
        at += n;
        left -= n;
    }
}

void FileReplacement::commit()
{
    if (m_fd < 0)
        throw EFileError(u"无法写入文件“%1”：写入已被放弃"_s.arg(m_fileName));
    if (::fsync(m_fd) != 0)
        failWithErrno(errno);
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0)
        failWithErrno(errno);
    if (std::rename(m_tempPath.constData(), QFile::encodeName(m_fileName).constData()) != 0)
        failWithErrno(errno);
    m_created = false;
    // The rename itself reaches the disk with the folder.
    const QByteArray folder = QFile::encodeName(QFileInfo(m_fileName).absolutePath());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void WriteWholeFile(const QString &fileName, QByteArrayView bytes,
                    std::optional<QFileDevice::Permissions> permissions)
{
    FileReplacement file(fileName, permissions);
    file.write(bytes);
    file.commit();
}
