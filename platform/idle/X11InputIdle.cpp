/*
 * Reads the desktop's idle time from the X11 screen-saver extension. create() yields an object
 * only when the extension can be used, and idleMs() then queries it on each call.
 */
#include "platform/idle/X11InputIdle.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

// The display is Qt's own connection and is not closed here; only info is owned.
struct X11InputIdle::Impl {
    Display *display = nullptr;
    XScreenSaverInfo *info = nullptr;
    ~Impl()
    {
        if (info)
            XFree(info);
    }
};

std::unique_ptr<X11InputIdle> X11InputIdle::create()
{
    // On other platforms, such as Wayland, the null result tells the caller to find another
    // source.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display *display = x11 ? x11->display() : nullptr;
    int eventBase = 0;
    int errorBase = 0;
    if (!display || !XScreenSaverQueryExtension(display, &eventBase, &errorBase))
        return nullptr;
    std::unique_ptr<X11InputIdle> idle(new X11InputIdle);
    idle->d = std::make_unique<Impl>();
    idle->d->display = display;
    idle->d->info = XScreenSaverAllocInfo();
    if (!idle->d->info)
        return nullptr;
    return idle;
}

X11InputIdle::~X11InputIdle() = default;

// Each call refills the same info buffer; ms is left untouched on failure.
bool X11InputIdle::idleMs(quint32 *ms) const
{
    if (!XScreenSaverQueryInfo(d->display, DefaultRootWindow(d->display), d->info))
        return false;
    *ms = quint32(d->info->idle);
    return true;
}
