/*
 * Writes go to a neighbouring .new file, are synced to disk and only then take the real name, so a
 * failure before the rename leaves the target as it was. Reading hands back the whole file at
 * once.
 */
#include "peers/site/SiteFiles.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Reads errno, so it must run straight after the failed call, before close or unlink can change
// it.
QString failure(const QString &path)
{
    return u"%1: %2"_s.arg(path, QString::fromLocal8Bit(strerror(errno)));
}

} // namespace

bool SiteFiles::write(const QString &path, const QByteArray &bytes, bool secret, QString *error)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".new";
    const mode_t mode = secret ? 0600 : 0644;
    ::unlink(temporary.constData());
    // O_EXCL insists on a new file, so the mode applies from creation; a leftover under this name
    // would make the open fail.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        *error = failure(path);
        return false;
    }
    // The umask may only take bits away; a key must not end up wider than 0600 either way.
    bool ok = ::fchmod(fd, mode) == 0;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A short write moves done on and loops for the rest; zero or an error ends it.
        ok = n > 0;
        done += qMax<ssize_t>(n, 0);
    }
    ok = ok && ::fsync(fd) == 0;
    if (!ok)
        *error = failure(path);
    ::close(fd);
    if (ok && ::rename(temporary.constData(), target.constData()) != 0) {
        *error = failure(path);
        ok = false;
    }
    if (!ok)
        ::unlink(temporary.constData());
    return ok;
}

bool SiteFiles::read(const QString &path, QByteArray *bytes, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = u"%1: %2"_s.arg(path, file.errorString());
        return false;
    }
    *bytes = file.readAll();
    return true;
}
