#pragma once

#include <QString>
#include <openssl/types.h>

// What a clerk reads when the encrypted link is refused, and the library's own error text
// for the server's log.
namespace TlsTexts {

QString notEnrolled();
QString authorityUnreadable();
QString machineUnreadable();
QString machineExpired();
QString machineRevoked();
QString machineRejected();
QString serverUnverified();
QString serverNameMismatch();
QString serverClosed();
QString failed();

// Why the step on ssl that returned result failed, for the machine's side; clears the
// thread's error queue.
QString clientFailure(SSL *ssl, int result);
// The oldest error in the thread's queue, or "unknown"; clears the queue.
QString libraryError();

} // namespace TlsTexts
