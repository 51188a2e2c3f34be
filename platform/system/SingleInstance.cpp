#include "platform/system/SingleInstance.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

SingleInstance::SingleInstance(const QString &name)
    : m_path(lockFilePathFor(name))
{
}

SingleInstance::~SingleInstance()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString SingleInstance::lockFilePathFor(const QString &name)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime + u'/' + name + u".lock"_s;
    // The temporary folder is shared by every user: the user id keeps the copies apart.
    return QDir::tempPath() + u'/' + name + u'-' + QString::number(::getuid()) + u".lock"_s;
}

bool SingleInstance::tryAcquire()
{
    if (m_fd >= 0)
        return true;
    // Close-on-exec: a program this process starts must not inherit the lock.
    const int fd =
        ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}
