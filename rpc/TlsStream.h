#pragma once

#include "rpc/Wire.h"

#include <QString>
#include <functional>

// One TLS 1.3 connection over a connected socket that the caller owns and closes, as the
// frames of a link use it. Works on blocking sockets bounded by their timeouts (the client)
// and on non-blocking ones (the server): a step that would wait says what for, and the caller
// waits and calls again.
class TlsStream {
public:
    enum class Step { Done, WantRead, WantWrite, Failed };
    // Called when a write must wait for the socket; false gives up.
    using Wait = std::function<bool(Step)>;

    virtual ~TlsStream() = default;

    virtual Step handshake() = 0;
    // Bytes read (> 0); 0 when the connection ended or failed (failure() says why); -1 when
    // it would wait, with what for in *wait.
    virtual qint64 read(char *buffer, qint64 size, Step *wait) = 0;
    // Sends the segments whole, small ones joined into records; false when the connection
    // failed or wait gave up.
    virtual bool write(const Wire::Segments &segments, const Wait &wait) = 0;
    // Decrypted bytes the socket will not announce again.
    virtual bool hasPending() const = 0;
    // Whether the last handshake resumed an earlier session.
    virtual bool resumed() const = 0;
    // Why the last step failed, for a clerk (the machine's side).
    virtual QString failure() const = 0;
    // Ends the session politely where the socket takes it at once.
    virtual void closeNotify() = 0;
};
