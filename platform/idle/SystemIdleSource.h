#pragma once

#include "platform/idle/IdleSource.h"

#include <QObject>
#include <memory>

class X11InputIdle;

// The desktop's idle source. On X11 the last input anywhere on the desktop comes from the
// screen-saver extension; elsewhere only our own windows' input can be seen, through an
// application-wide event filter.
class SystemIdleSource final : public QObject, public IdleSource {
    Q_OBJECT
public:
    explicit SystemIdleSource(QObject *parent = nullptr);
    ~SystemIdleSource() override;

    quint32 tickCount() const override;
    quint32 lastInputTick() const override;
    bool applicationActive() const override;
    // On X11 the server's idle time itself, read once.
    quint32 idleMs() const override;
    // Whether the idle time is the whole desktop's (X11) rather than our windows' only.
    bool seesDesktopInput() const { return m_x11 != nullptr; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<X11InputIdle> m_x11;
    quint32 m_lastInput;
};
