// wms-msgsend [--host H] [--port P] NUMBER: pushes one message number to the message server.
#include "msgclient/MessageFrame.h"
#include "platform/StringRules.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTcpSocket>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Sends one message number to the message server"_s);
    parser.addHelpOption();
    parser.addOption({u"host"_s, u"message server host"_s, u"H"_s, u"127.0.0.1"_s});
    parser.addOption({u"port"_s, u"message server port"_s, u"P"_s, u"56885"_s});
    parser.addPositionalArgument(u"NUMBER"_s, u"the message number, a 32-bit signed integer"_s);
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    bool portOk = false;
    const uint port = parser.value(u"port"_s).toUInt(&portOk);
    int number = 0;
    if (args.size() != 1 || !TryStrToInt(args.first(), number) || !portOk || port > 65535) {
        std::fprintf(stderr, "usage: wms-msgsend [--host H] [--port P] NUMBER\n");
        return 2;
    }
    QTcpSocket socket;
    socket.connectToHost(parser.value(u"host"_s), quint16(port));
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
