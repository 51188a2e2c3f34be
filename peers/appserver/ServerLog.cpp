#include "peers/appserver/ServerLog.h"

#include <QMutex>

#include <atomic>
#include <cstdio>

namespace {
std::atomic_bool tracingOn = false;
QMutex mutex;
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
    QMutexLocker lock(&mutex);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void ServerLog::trace(const QString &text)
{
    if (tracingOn)
        line(text);
}
