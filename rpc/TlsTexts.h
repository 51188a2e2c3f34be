#pragma once

#include <QString>

// What a clerk reads when the encrypted link is refused.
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
QString pluginUnavailable();

} // namespace TlsTexts
