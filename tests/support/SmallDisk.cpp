/*
 * Moves the calling process into a user and mount namespace and puts size-limited tmpfs disks over
 * folders there. The reason for a refusal is kept in one shared text, which starts non-empty and
 * is cleared on success. The mount constructor reads that text first, so a disk made too early
 * reports the reason instead of mounting. The constructor does not throw: callers ask mounted()
 * and why(). Filling writes one file until the disk is full and then shortens it.
 */
#include "support/SmallDisk.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A function's own static: the namespace is entered from other static initializers.
QString &unavailableText()
{
    static QString text = u"the namespace was not entered: call SmallDisk::enterOwnNamespace()"_s;
    return text;
}

QString errnoText(const char *what)
{
    return u"%1: %2"_s.arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// Writes the whole text with one write call, because the kernel takes a uid_map or gid_map in a
// single write. A short write counts as failure.
bool writeProcFile(const char *path, const QByteArray &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

} // namespace

namespace SmallDisk {

// The order of the three files matters: without privilege, gid_map can be written only after
// setgroups says "deny". User 1000 is mapped with the line "1000 1000 1", a range of one id.
bool enterOwnNamespace()
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    // With both flags in one call the user namespace comes first and owns the mount namespace,
    // which is what permits mounting without privilege.
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        unavailableText() = errnoText("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
        return false;
    }
    // The same user and group inside as outside: files keep their owner, and the session
    // bus still knows the test. The process keeps the namespace's capabilities to mount;
    // the programs it starts have them only when the user is root.
    if (!writeProcFile("/proc/self/setgroups", "deny")
        || !writeProcFile("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1")
        || !writeProcFile("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1")) {
        unavailableText() = errnoText("mapping the user into the namespace");
        return false;
    }
    // Nothing mounted here reaches the machine's own mount table.
    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    // Cleared last: the empty text is the sign of success, and an early return leaves its reason
    // in place.
    unavailableText().clear();
    return true;
}

QString unavailable()
{
    return unavailableText();
}

} // namespace SmallDisk

SmallDiskMount::SmallDiskMount(const QString &folder, qint64 bytes)
    : m_folder(folder)
{
    if (!SmallDisk::unavailable().isEmpty()) {
        m_why = SmallDisk::unavailable();
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("wms-test-disk", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        m_why = errnoText("mount -t tmpfs");
        return;
    }
    m_mounted = true;
}

SmallDiskMount::~SmallDiskMount()
{
    // Detaching works even while a file on the disk is still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

// Returns -1 when the query fails. 16 available blocks of 4096 bytes give 65536.
qint64 SmallDiskMount::freeBytes() const
{
    struct statvfs disk {};
    if (::statvfs(QFile::encodeName(m_folder).constData(), &disk) != 0)
        return -1;
    return qint64(disk.f_bavail) * qint64(disk.f_frsize);
}

bool SmallDiskMount::fillLeaving(qint64 bytes)
{
    if (!m_mounted) {
        m_why = u"no disk mounted"_s;
        return false;
    }
    const QByteArray folder = QFile::encodeName(m_folder) + "/.filler";
    ::mkdir(folder.constData(), 0700);
    const QByteArray path = folder + "/fill";
    // An existing filler is extended, not emptied, so a second call starts from what the first one
    // left.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_why = errnoText("open the filler");
        return false;
    }
    // Full first, then the filler gives back what is to stay free.
    const QByteArray chunk(64 * 1024, 'f');
    // Each ENOSPC halves the piece, 65536, 32768 and so on down to 1 and then 0, so the last gaps
    // are filled too.
    qsizetype piece = chunk.size();
    while (piece > 0) {
        if (::write(fd, chunk.constData(), size_t(piece)) < 0) {
            if (errno != ENOSPC) {
                m_why = errnoText("write the filler");
                ::close(fd);
                return false;
            }
            piece /= 2;
        }
    }
    struct stat filled {};
    ::fstat(fd, &filled);
    // If the filler holds 1048576 bytes and 100000 are to stay free, it is cut to 948576. With
    // 4096-byte pages that keeps 232 of 256 pages and frees 98304 bytes, hence "at most". The
    // lower bound of 0 covers a request larger than the filler.
    const bool ok = ::ftruncate(fd, std::max<off_t>(0, filled.st_size - off_t(bytes))) == 0;
    ::close(fd);
    if (!ok) {
        m_why = errnoText("truncate the filler");
        return false;
    }
    if (freeBytes() > bytes) {
        m_why = u"%1 bytes stay free, not at most %2"_s.arg(freeBytes()).arg(bytes);
        return false;
    }
    return true;
}

// Removes the file but leaves its folder, so the disk can be filled again afterwards.
void SmallDiskMount::drain()
{
    ::unlink(QFile::encodeName(m_folder + u"/.filler/fill"_s).constData());
}
