#pragma once

#include "rpc/Wire.h"

#include <QDeadlineTimer>
#include <QString>
#include <memory>

class NumericAddress;
class TlsClient;
class TlsStream;

// Whole frames over one connected TCP socket. Plain blocking POSIX calls: a small message
// costs one gathered send (segments are never joined) and one receive; a deadline bounds them
// through the socket's own timeouts. With a TLS context the frames go inside TLS, and the
// handshake is part of connecting. Owns the descriptor; used by one thread at a time.
class FrameChannel final {
public:
    // Streamed: a streamed message begins; read() handed out the bytes after its mark, and
    // readMore() gives the rest as the reader asks for it.
    enum class Status { Ok, Closed, TimedOut, TooLarge, Streamed };

    FrameChannel();
    // A connected socket that waits without a bound (the server's side).
    explicit FrameChannel(int descriptor);
    ~FrameChannel();
    FrameChannel(const FrameChannel &) = delete;
    FrameChannel &operator=(const FrameChannel &) = delete;

    // Connects (and with tls, completes the handshake) within the deadline; false with the
    // reason in *error (timedOut tells which). Reads and writes then keep to the deadline
    // they are given.
    bool connectTo(const NumericAddress &address, quint16 port, QDeadlineTimer deadline, QString *error, bool *timedOut,
                   const std::shared_ptr<TlsClient> &tls = nullptr);
    bool isOpen() const { return m_fd >= 0; }
    void close();

    // Reads one frame body into one buffer that grows as bytes arrive, so a length that
    // was announced but never sent costs nothing. A small body that came whole is the
    // channel's own bytes: it is valid until the next call on the channel.
    Status read(QByteArray &body, QDeadlineTimer deadline);
    // Appends at least one and at most room bytes of a streamed message to buffer.
    Status readMore(QByteArray &buffer, qsizetype room, QDeadlineTimer deadline);
    // Bytes read past the end of a streamed message, kept for the next read.
    void unread(QByteArrayView rest);
    Status write(const Wire::Segments &segments, QDeadlineTimer deadline);
    // Whether the TLS handshake resumed a session kept from an earlier connection.
    bool resumedTls() const;
    // Why the last read or write found the connection closed.
    QString closedReason() const { return m_reason; }

private:
    bool wait(short events, const QDeadlineTimer &deadline, Status *status);
    bool arm(int option, qint64 *armedMs, const QDeadlineTimer &deadline, Status *status);
    bool armBoth(const QDeadlineTimer &deadline, Status *status);
    bool handshake(const QDeadlineTimer &deadline, Status *status);
    Status fill(char *buffer, qsizetype size, qsizetype *got, const QDeadlineTimer &deadline);
    void release();

    int m_fd = -1;
    std::unique_ptr<TlsStream> m_tls;
    bool m_bounded = false; // reads and writes keep to deadlines (the client's side)
    qint64 m_receiveMs = 0; // the socket's timeouts as last set; 0: none
    qint64 m_sendMs = 0;
    QByteArray m_pending; // bytes received past the last frame
    qsizetype m_consumed = 0; // bytes at the front of m_pending handed out in place
    QString m_reason;
};
