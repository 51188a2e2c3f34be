#pragma once

#include <QString>
#include <QStringList>

// The texts the idle timer writes into the last panel of the status bar. The panel keeps
// room for the widest of them, so the state is never cut.
namespace IdleStateText {

using namespace Qt::StringLiterals;

// Idle seconds after which the server link is closed.
inline constexpr quint16 limitSeconds = 300;

inline QString connected()
{
    return u"系统已经连接。。。"_s;
}
inline QString idle(quint16 seconds)
{
    return u"当前系统已经空闲   %1   秒  "_s.arg(seconds);
}
inline QString connecting()
{
    return u"系统正在尝试与服务器连接...."_s;
}
inline QString disconnecting()
{
    return u"系统正在自动与服务器断开.."_s;
}
inline QString disconnected()
{
    return u"当前系统已经与服务器断开..."_s;
}

// Every text the panel shows while the link is kept: the idle count stays below the limit.
inline QStringList all()
{
    return {connected(), idle(limitSeconds), connecting(), disconnecting(), disconnected()};
}

} // namespace IdleStateText
