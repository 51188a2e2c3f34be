// wms-msgserver [--port PORT] [--bind ADDR]: the demo message server.
#include "peers/msgserver/MessageServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// File-scope because a signal handler is given no context: onSignal() writes to end 1, and the
// notifier in main() watches end 0. Both stay -1 until main() creates the pair.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write() are allowed, so the
// Qt work is left to the event loop that the byte wakes.
void onSignal(int)
{
    const char byte = 1;
    // A handler has nowhere to report a failed write, so the result is taken and dropped.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Demo message server of the message relay"_s);
    parser.addHelpOption();
    parser.addOption({u"port"_s, u"TCP port (0 picks a free one)"_s, u"PORT"_s, u"56885"_s});
    parser.addOption({u"bind"_s, u"address to listen on"_s, u"ADDR"_s, u"127.0.0.1"_s});
    parser.addOption({u"verbose"_s, u"print each connection and each message number passed on"_s});
    // Not process(): an unknown option must end with exit code 2, as documented.
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "wms-msgserver: %s\n%s", qPrintable(parser.errorText()),
                     qPrintable(parser.helpText()));
        return 2;
    }
    // parse(), unlike process(), does not act on --help by itself. showHelp() ends the process, so
    // nothing below runs after it.
    if (parser.isSet(u"help"_s))
        parser.showHelp(0);
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "wms-msgserver: unknown argument '%s'\n%s",
                     qPrintable(parser.positionalArguments().first()),
                     qPrintable(parser.helpText()));
        return 2;
    }

    bool ok = false;
    // toUInt() refuses negative or non-numeric text through ok. The range must be checked before
    // the cast to quint16: 65536 would wrap to 0, which asks for a free port.
    const uint port = parser.value(u"port"_s).toUInt(&ok);
    // Only literal addresses are parsed here; a host name such as localhost gives a null address
    // and ends in exit code 2.
    const QHostAddress address(parser.value(u"bind"_s));
    if (!ok || port > 65535 || address.isNull()) {
        std::fprintf(stderr, "wms-msgserver: invalid --port or --bind\n");
        return 2;
    }
    MessageServer server;
    if (!server.listen(address, quint16(port))) {
        std::fprintf(stderr, "wms-msgserver: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    if (parser.isSet(u"verbose"_s)) {
        QObject::connect(&server, &MessageServer::clientConnected, [](const QString &peer) {
            std::printf("connected %s\n", qPrintable(peer));
            // Output to a pipe or file is block-buffered, so without the flush a reader would see
            // the lines late.
            std::fflush(stdout);
        });
        QObject::connect(&server, &MessageServer::relayed, [](qint32 number, int receivers) {
            std::printf("relayed %d to %d\n", number, receivers);
            std::fflush(stdout);
        });
    }
    // SIGTERM and SIGINT end the event loop, through a pipe (a handler may do little else).
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return 1;
    QSocketNotifier stopper(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopper, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    // Installed only after the pair exists, as the handler writes to it. A signal that comes
    // before exec() is not lost: its byte waits in the socket until the loop starts and the
    // notifier fires.
    for (int sig : {SIGTERM, SIGINT})
        std::signal(sig, onSignal);

    // Address and port are asked from the server, not taken from the options, because with --port
    // 0 the number is known only after listen().
    std::printf("listening on %s:%u\n", qPrintable(server.address().toString()),
                unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
