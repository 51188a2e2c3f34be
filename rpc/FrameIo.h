#pragma once

#include "rpc/Wire.h"

#include <QDeadlineTimer>

class QTcpSocket;

// Blocking transfer of whole frames over a connected socket, on the socket's own thread,
// bounded by a deadline (QDeadlineTimer::Forever for none).
namespace FrameIo {

enum class Status { Ok, Closed, TimedOut, TooLarge };

// Reads one frame body into one buffer that grows as bytes arrive, so a length that was
// announced but never sent costs nothing.
Status read(QTcpSocket &socket, QByteArray &body, QDeadlineTimer deadline);
Status write(QTcpSocket &socket, const Wire::Segments &segments, QDeadlineTimer deadline);

} // namespace FrameIo
