#pragma once

#include <QString>

// The server's log on stderr, one whole line per write, from any connection's thread.
// Statement texts appear only when tracing, and always masked (SqlTrace).
namespace ServerLog {

void setTracing(bool on);
bool tracing();
void line(const QString &text);
// Only with --trace.
void trace(const QString &text);

} // namespace ServerLog
