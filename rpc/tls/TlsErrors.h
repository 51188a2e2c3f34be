#pragma once

#include <QString>
#include <openssl/types.h>

// The library's errors: for the machine's side what a clerk reads, for the server's log the
// library's own text.
namespace TlsErrors {

// Why the step on ssl that returned result failed, for the machine's side; clears the
// thread's error queue.
QString clientFailure(SSL *ssl, int result);
// The oldest error in the thread's queue, or "unknown"; clears the queue.
QString libraryError();

} // namespace TlsErrors
