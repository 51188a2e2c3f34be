// A small program with windows that other processes send window messages to.
//   wms-test-window [--windows N]
// Prints "handle H" for each window, then "ready". Each message it receives prints
// "msg H MSG WPARAM LPARAM main|thread" and answers WPARAM + LPARAM. Commands on standard
// input: "send H MSG WPARAM LPARAM" prints "sent RESULT" or "failed"; "quit" ends it.
#include "platform/winmsg/MessageWindow.h"
#include "platform/winmsg/SendMessage.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void command(const QByteArray &line)
{
    const QList<QByteArray> words = line.simplified().split(' ');
    if (words.value(0) == "quit") {
        QCoreApplication::quit();
    } else if (words.value(0) == "send" && words.size() == 5) {
        qint64 result = 0;
        const bool ok = WinMsg::SendMessage(words[1].toInt(), words[2].toUInt(),
                                            words[3].toLongLong(), words[4].toLongLong(), &result);
        say(ok ? "sent " + QByteArray::number(result) : QByteArray("failed"));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(u"--windows"_s);
    const int count = at >= 0 ? args.value(at + 1).toInt() : 1;

    for (int i = 0; i < count; ++i) {
        // The handler learns its window's handle once the window exists.
        auto handle = std::make_shared<qint32>(0);
        auto *window = new MessageWindow(
            [handle](quint32 msg, qint64 w, qint64 l) {
                const bool main =
                    QThread::currentThread() == QCoreApplication::instance()->thread();
                say("msg " + QByteArray::number(*handle) + ' ' + QByteArray::number(msg) + ' ' +
                    QByteArray::number(w) + ' ' + QByteArray::number(l) +
                    (main ? " main" : " thread"));
                return w + l;
            },
            &app);
        *handle = window->handle();
        say("handle " + QByteArray::number(*handle) +
            (window->isPublished() ? "" : " unpublished"));
    }
    say("ready");

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        for (qsizetype nl; (nl = pending.indexOf('\n')) >= 0; pending.remove(0, nl + 1))
            command(pending.left(nl));
    });
    return app.exec();
}
