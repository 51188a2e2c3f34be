#include "peers/appserver/ServerLog.h"

#include <QMutex>

#include <atomic>
#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

std::atomic_bool tracingOn = false;
QMutex mutex;

void writeLine(const char *data, size_t size)
{
    QMutexLocker lock(&mutex);
    while (size > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, size);
        if (written <= 0)
            return; // a log nobody reads must not stop the server
        data += written;
        size -= size_t(written);
    }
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
