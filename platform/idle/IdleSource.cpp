#include "platform/idle/IdleSource.h"

#include "platform/idle/SystemIdleSource.h"

#include <QCoreApplication>

#include <time.h>

namespace {
IdleSource *installed = nullptr;
}

quint32 monotonicTickCount()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const quint64 ms = quint64(now.tv_sec) * 1000u + quint64(now.tv_nsec) / 1000000u;
    return quint32(ms);
}

IdleSource &IdleSource::current()
{
    if (installed)
        return *installed;
    // Owned by the application so that it goes before the display connection does.
    static SystemIdleSource *system = nullptr;
    if (!system) {
        system = new SystemIdleSource(QCoreApplication::instance());
        QObject::connect(system, &QObject::destroyed, [] { system = nullptr; });
    }
    return *system;
}

quint32 IdleSource::idleMs() const
{
    const quint32 now = tickCount();
    const quint32 elapsed = now - lastInputTick();
    // Both ticks wrap; a difference in the upper half means the input tick is ahead.
    return qint32(elapsed) < 0 ? 0u : elapsed;
}

void IdleSource::setCurrent(IdleSource *source) { installed = source; }
