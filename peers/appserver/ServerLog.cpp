#include "peers/appserver/ServerLog.h"

#include <QMutex>

#include <atomic>
#include <cstdio>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

std::atomic_bool tracingOn = false;
QMutex mutex;
qint64 dropped = 0; // lines not written because nobody read the pipe, under mutex

// A parent that starts the server and stops reading its log must not stop the server: on a
// pipe that is full, lines are dropped (and counted) instead of waiting.
bool stderrIsPipe()
{
    struct stat status {};
    return ::fstat(STDERR_FILENO, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

bool roomFor(size_t size)
{
    static const bool pipe = stderrIsPipe();
    if (!pipe)
        return true;
    // A pipe that polls writable takes PIPE_BUF bytes at once; a longer line may wait a
    // little for a reader that is still reading.
    Q_UNUSED(size);
    pollfd out{STDERR_FILENO, POLLOUT, 0};
    return ::poll(&out, 1, 0) == 1 && (out.revents & POLLOUT);
}

void writeAll(const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, size);
        if (written <= 0)
            return;
        data += written;
        size -= size_t(written);
    }
}

void writeLine(const char *data, size_t size)
{
    QMutexLocker lock(&mutex);
    if (!roomFor(size)) {
        ++dropped;
        return;
    }
    if (dropped > 0) {
        char note[64];
        const int n = std::snprintf(note, sizeof note, "(%lld log lines dropped)\n", dropped);
        if (roomFor(size + size_t(n))) {
            writeAll(note, size_t(n));
            dropped = 0;
        }
    }
    writeAll(data, size);
}

} // namespace

void ServerLog::setTracing(bool on)
{
    tracingOn = on;
}

bool ServerLog::tracing()
{
    return tracingOn;
}

void ServerLog::line(const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    writeLine(bytes.constData(), size_t(bytes.size()));
}

void ServerLog::trace(const QString &text)
{
    if (tracingOn)
        line(text);
}

void ServerLog::call(const QString &method, const QVariant &result, qint64 micros)
{
    // Once per call: formatted without building strings.
    const QByteArray name = method.toUtf8();
    char buffer[256];
    int size = 0;
    if (result.typeId() == QMetaType::Int || result.typeId() == QMetaType::LongLong)
        size = std::snprintf(buffer, sizeof buffer, "%.100s -> %lld in %lld.%03lld ms\n",
                             name.constData(), result.toLongLong(), micros / 1000, micros % 1000);
    if (size <= 0 || size >= int(sizeof buffer)) {
        line(QString::fromUtf8(name) + u" -> "_s + result.toString() + u" in "_s
             + QString::number(double(micros) / 1000.0, 'f', 3) + u" ms"_s);
        return;
    }
    writeLine(buffer, size_t(size));
}
