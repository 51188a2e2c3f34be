#pragma once

#include <QByteArray>
#include <QtGlobal>

// The message relay's TCP frames, both directions: a 16-bit little-endian payload length,
// then that many payload bytes (ANSI text, no terminator). Both the message client and the
// demo message server compile this one definition.
namespace MessageFrame {

inline constexpr qsizetype HeaderSize = 2;
inline constexpr qsizetype MaxPayload = 0xFFFF;

// The keep-alive payload "#$%^#".
QByteArray keepAlivePayload();
// A message number in decimal: a minus sign for negative values, no leading zeros.
QByteArray numberPayload(qint32 number);
// Header and payload; a payload longer than MaxPayload is cut to MaxPayload.
QByteArray encode(const QByteArray &payload);

// Reassembles frames from a byte stream: a frame counts only once all its bytes are in.
class Reader final {
public:
    void append(const QByteArray &bytes);
    // Takes the next complete frame (a zero-length frame gives an empty payload).
    bool next(QByteArray &payload);
    bool hasFrame() const;
    // Bytes held that have not been taken as frames yet.
    qsizetype buffered() const { return m_buffer.size() - m_offset; }
    // Drops a trailing frame that has not fully arrived (its stream has ended), keeping the
    // complete frames before it.
    void discardIncomplete();
    void clear();

private:
    qsizetype frameLength() const; // -1 until the header is in
    QByteArray m_buffer;
    qsizetype m_offset = 0;
};

} // namespace MessageFrame
