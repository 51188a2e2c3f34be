#pragma once

#include <QString>

// A real full disk for tests: a small tmpfs mounted over a folder, in a user and mount
// namespace of the test's own, so that no privilege is needed and nothing outside the test
// sees it. Writes then fail with ENOSPC as on a full disk, not with EFBIG as under a
// file-size limit.
//
// The namespace is entered once, while the test program has a single thread: a test calls
// SmallDisk::enterOwnNamespace() in a static initializer. The programs the test starts run
// in the namespace too and see the same mounts. Only the test's own user is mapped there, so
// a program that changes to another user (PostgreSQL started by root as nobody) cannot run.
namespace SmallDisk {

// Enters the namespace; on failure remembers why. Returns whether it entered.
bool enterOwnNamespace();
// Empty once the namespace was entered; else why the system refused it (a test skips).
QString unavailable();

} // namespace SmallDisk

// In a test function: skips it, saying why, where the namespace could not be entered.
#define SKIP_WITHOUT_SMALL_DISK()                                                              \
    do {                                                                                       \
        if (const QString smallDiskRefused = SmallDisk::unavailable(); !smallDiskRefused.isEmpty()) \
            QSKIP(qPrintable(QStringLiteral("no small disk of our own: ") + smallDiskRefused));  \
    } while (false)

class SmallDiskMount final {
public:
    // Mounts a tmpfs of that many bytes over folder, which must exist (what it holds is
    // hidden until the mount goes).
    SmallDiskMount(const QString &folder, qint64 bytes);
    ~SmallDiskMount();
    SmallDiskMount(const SmallDiskMount &) = delete;
    SmallDiskMount &operator=(const SmallDiskMount &) = delete;

    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; }

    // Fills the disk with a file in a hidden folder of its own (.filler/) until at most
    // `bytes` stay free; false with why() when it could not.
    bool fillLeaving(qint64 bytes);
    // Gives the filled space back.
    void drain();
    // Bytes a new file may still take.
    qint64 freeBytes() const;

private:
    QString m_folder;
    QString m_why;
    bool m_mounted = false;
};
