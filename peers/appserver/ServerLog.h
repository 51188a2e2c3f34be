#pragma once

#include <QString>
#include <QVariant>

// The server's log on stderr, one whole line per write, from any connection's thread.
// Statement texts appear only when tracing, and always masked (SqlTrace). A line longer than
// MaxLineBytes is cut and ends with " ... (N bytes, cut)"; when nobody reads a pipe, lines
// are dropped and counted instead of waiting.
namespace ServerLog {

constexpr qsizetype MaxLineBytes = 2000;

void setTracing(bool on);
bool tracing();
void line(const QString &text);
// Only with --trace.
void trace(const QString &text);
// "SelectData -> 0 in 0.042 ms": the result code, or the error text of an error reply.
void call(const QString &method, const QVariant &result, qint64 micros);

} // namespace ServerLog
