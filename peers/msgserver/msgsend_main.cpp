// wms-msgsend [--host H] [--port P] NUMBER: pushes one message number to the message server.
#include "msgclient/MessageFrame.h"
#include "platform/StringRules.h"

#include <QCoreApplication>
#include <QTcpSocket>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// On stdout with exit code 0 when asked for, else on stderr with 2.
int usage(bool asked = false)
{
    std::fputs("usage: wms-msgsend [--host H] [--port P] NUMBER\n", asked ? stdout : stderr);
    return asked ? 0 : 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Parsed by hand: a negative number must not read as an option.
    QString host = u"127.0.0.1"_s;
    QString portText = u"56885"_s;
    QStringList numbers;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if ((arg == u"--host"_s || arg == u"--port"_s) && i + 1 < args.size())
            (arg == u"--host"_s ? host : portText) = args.at(++i);
        else if (arg.startsWith(u"--host="_s) || arg.startsWith(u"--port="_s))
            (arg.startsWith(u"--host="_s) ? host : portText) = arg.section(u'=', 1);
        else if (arg == u"--help"_s || arg == u"-h"_s)
            return usage(true);
        else if (arg == u"--"_s) {
            numbers << args.mid(i + 1);
            break;
        } else
            numbers << arg;
    }
    bool portOk = false;
    const uint port = portText.toUInt(&portOk);
    int number = 0;
    if (numbers.size() != 1 || !TryStrToInt(numbers.first(), number) || !portOk || port > 65535)
        return usage();

    QTcpSocket socket;
    socket.connectToHost(host, quint16(port));
    if (!socket.waitForConnected(10000)) {
        std::fprintf(stderr, "wms-msgsend: %s\n", qPrintable(socket.errorString()));
        return 1;
    }
    socket.write(MessageFrame::encode(MessageFrame::numberPayload(number)));
    // An orderly close: the server reads the frame before it sees the end of the stream.
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState && !socket.waitForDisconnected(10000)) {
        std::fprintf(stderr, "wms-msgsend: %s\n", qPrintable(socket.errorString()));
        return 1;
    }
    return 0;
}
