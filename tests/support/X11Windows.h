#pragma once

#include <QString>
#include <QStringList>

// What the X server holds about top-level windows, read over a connection of our own (the
// display of $DISPLAY): the titles a window manager and a task bar would show.
namespace X11Windows {

// _NET_WM_NAME (UTF-8); empty when the window has none.
QString netWmName(quintptr window);
// WM_NAME, as Xlib converts it to text.
QString wmName(quintptr window);
// _NET_WM_NAME of every mapped child of the root window that has one.
QStringList topLevelNames();

} // namespace X11Windows
