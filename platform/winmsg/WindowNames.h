#pragma once

#include <QString>

// The names under which a window with a handle is reachable on the session bus.
namespace WinMsg {

inline constexpr auto WindowInterface = "org.orvalt.Window";
inline constexpr auto WindowPath = "/";

// "org.orvalt.Window.h<handle>", the handle in decimal.
inline QString busNameFor(qint32 handle)
{
    return QStringLiteral("org.orvalt.Window.h") + QString::number(handle);
}

} // namespace WinMsg
