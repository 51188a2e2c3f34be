#include "peers/appserver/ServerLog.h"

#include <QMutex>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

std::atomic_bool tracingOn = false;
QMutex mutex;
qint64 dropped = 0; // lines not written because nobody read the pipe, under mutex

// A parent that starts the server and stops reading its log must not stop the server: on a
// pipe that is full, lines are dropped (and counted) instead of waiting.
bool stderrIsPipe()
{
    struct stat status {};
    return ::fstat(STDERR_FILENO, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

// A pipe that polls writable takes PIPE_BUF bytes at once without waiting, which is why lines
// are cut to MaxLineBytes and pieces are whole lines of at most PIPE_BUF bytes: a write never
// blocks, even while the log's lock is held.
static_assert(ServerLog::MaxLineBytes < PIPE_BUF);
bool writable()
{
    static const bool pipe = stderrIsPipe();
    if (!pipe)
        return true;
    pollfd out{STDERR_FILENO, POLLOUT, 0};
    return ::poll(&out, 1, 0) == 1 && (out.revents & POLLOUT);
}

void writeAll(const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, size);
        if (written <= 0)
            return;
        data += written;
        size -= size_t(written);
    }
}

// lines: how many lines the piece holds, for the count of those dropped.
void writeLine(const char *data, size_t size, qint64 lines = 1)
{
    QMutexLocker lock(&mutex);
    if (!writable()) {
        dropped += lines;
        return;
    }
    if (dropped > 0) {
        char note[64];
        const int n = std::snprintf(note, sizeof note, "(%lld log lines dropped)\n", dropped);
        writeAll(note, size_t(n));
        dropped = 0;
    }
    writeAll(data, size);
}

// The line of each call is kept in memory and written out by a thread of its own a moment
// later, so that a call costs no write. Other lines go out at once, after what is kept.
class CallLines final {
public:
    ~CallLines()
    {
        {
            std::lock_guard lock(m_guard);
            m_stopping = true;
        }
        m_wake.notify_one();
        if (m_writer.joinable())
            m_writer.join();
        flush({}); // the log is complete when the server ends
    }

    void add(const char *data, size_t size)
    {
        std::lock_guard lock(m_guard);
        if (!m_writer.joinable() && !m_stopping)
            m_writer = std::thread([this] { writeOnTimer(); });
        if (m_kept.size() + qsizetype(size) > MaxKept) {
            ++m_dropped; // nobody takes the log: lines go rather than memory
            return;
        }
        m_kept.append(data, qsizetype(size));
    }

    // Writes what is kept, then the line after it.
    void flush(QByteArrayView after)
    {
        std::lock_guard order(m_flushing);
        QByteArray kept;
        qint64 lost = 0;
        {
            std::lock_guard lock(m_guard);
            kept.swap(m_kept);
            std::swap(lost, m_dropped);
        }
        if (lost > 0) {
            QMutexLocker lock(&mutex);
            dropped += lost;
        }
        // In pieces of whole lines that a pipe takes at once, as writeLine expects.
        const char *next = kept.constData();
        const char *const end = next + kept.size();
        while (next < end) {
            const char *stop = next;
            qint64 lines = 0;
            while (stop < end) {
                const char *newline =
                    static_cast<const char *>(std::memchr(stop, '\n', size_t(end - stop)));
                const char *following = newline ? newline + 1 : end;
                if (lines > 0 && following - next > PIPE_BUF)
                    break;
                stop = following;
                ++lines;
            }
            writeLine(next, size_t(stop - next), lines);
            next = stop;
        }
        if (!after.isEmpty())
            writeLine(after.data(), size_t(after.size()));
    }

private:
    static constexpr qsizetype MaxKept = 4 * 1024 * 1024;
    static constexpr std::chrono::milliseconds WriteEvery{100};

    void writeOnTimer()
    {
        std::unique_lock lock(m_guard);
        while (!m_stopping) {
            m_wake.wait_for(lock, WriteEvery);
            if (m_kept.isEmpty() && m_dropped == 0)
                continue;
            lock.unlock();
            flush({});
            lock.lock();
        }
    }

    std::mutex m_flushing; // keeps the lines in order while one thread writes them
    std::mutex m_guard;
    std::condition_variable m_wake;
    QByteArray m_kept;
    qint64 m_dropped = 0;
    bool m_stopping = false;
    std::thread m_writer;
};

CallLines &callLines()
{
    static CallLines lines;
    return lines;
}

} // namespace

void ServerLog::setTracing(bool on)
{
    tracingOn = on;
}

bool ServerLog::tracing()
{
    return tracingOn;
}

void ServerLog::line(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() > MaxLineBytes) {
        const QByteArray note = " ... (" + QByteArray::number(bytes.size()) + " bytes, cut)";
        qsizetype keep = MaxLineBytes - note.size();
        while (keep > 0 && (uchar(bytes.at(keep)) & 0xC0) == 0x80)
            --keep; // never half a character
        bytes.truncate(keep);
        bytes += note;
    }
    bytes += '\n';
    callLines().flush(bytes);
}

void ServerLog::trace(const QString &text)
{
    if (tracingOn)
        line(text);
}

namespace {

// Appends the text of n; returns past its end.
char *appendNumber(char *at, qint64 n)
{
    return std::to_chars(at, at + 24, n).ptr;
}

} // namespace

void ServerLog::call(const QString &method, const QVariant &result, qint64 micros)
{
    // Once per call: formatted by hand into a buffer on the stack, "NAME -> CODE in MS ms".
    const int type = result.typeId();
    const qsizetype nameSize = method.size();
    const char16_t *name = QStringView(method).utf16();
    bool plain = (type == QMetaType::Int || type == QMetaType::LongLong) && nameSize <= 100 && micros >= 0;
    for (qsizetype i = 0; plain && i < nameSize; ++i)
        plain = name[i] >= 0x20 && name[i] < 0x7f;
    if (!plain) {
        line(method + u" -> "_s + result.toString() + u" in "_s
             + QString::number(double(micros) / 1000.0, 'f', 3) + u" ms"_s);
        return;
    }
    char buffer[192];
    char *at = buffer;
    for (qsizetype i = 0; i < nameSize; ++i)
        *at++ = char(name[i]);
    at = std::copy_n(" -> ", 4, at);
    at = appendNumber(at, result.toLongLong());
    at = std::copy_n(" in ", 4, at);
    at = appendNumber(at, micros / 1000);
    const int fraction = int(micros % 1000);
    *at++ = '.';
    *at++ = char('0' + fraction / 100);
    *at++ = char('0' + fraction / 10 % 10);
    *at++ = char('0' + fraction % 10);
    at = std::copy_n(" ms\n", 4, at);
    callLines().add(buffer, size_t(at - buffer));
}
