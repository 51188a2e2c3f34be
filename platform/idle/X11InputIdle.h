#pragma once

#include <QtGlobal>
#include <memory>

// The time since the last input anywhere on the X11 desktop, from the screen-saver
// extension on Qt's own display connection. Kept apart: Xlib's macros clash with Qt's names.
class X11InputIdle final {
public:
    // nullptr when the platform is not X11 or the server lacks the extension.
    static std::unique_ptr<X11InputIdle> create();
    ~X11InputIdle();

    // Milliseconds since the last input, or false when the server did not answer.
    bool idleMs(quint32 *ms) const;

private:
    X11InputIdle() = default;
    struct Impl;
    std::unique_ptr<Impl> d;
};
