#pragma once

#include <QByteArray>

#include <sys/types.h>

// A private X server for tests whose behaviour lives in X11. Started with -displayfd, so
// that tests running side by side never share a display; ends with the test, also when the
// test crashes. Usable before the application object exists.
class XvfbDisplay final {
public:
    XvfbDisplay() = default;
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;

    // Starts the server and waits (bounded) until it has chosen its display. On failure
    // returns false with the reason in why.
    bool start(QByteArray *why);
    // ":N" once started.
    QByteArray name() const { return m_name; }

private:
    pid_t m_pid = -1;
    QByteArray m_name;
};

// Starts a private X server and points the application at it (DISPLAY and the xcb platform)
// before the application object is created. Exits the test program when it cannot.
void useOwnXServer(XvfbDisplay &display);
