// (msgrelay) The time from a frame leaving the message server to the registered window's
// handler running, through the real QvMessageClient, against the round trip of a bare
// D-Bus call to the same client. The bench is both the message server and the window.
#include "bench/Bench.h"

#include "common/QvMessageClient_TLB.h"
#include "msgclient/MessageFrame.h"
#include "platform/system/NetworkState.h"
#include "platform/winmsg/MessageWindow.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// Sends numbered frames one at a time over a local TCP connection to a child process and times how
// long each takes to come back as a window message. The setup order matters: the private bus and
// its environment variables come first, then the client that inherits them, then the window's
// registration over the bus, and then the frames. Each round blocks in an event loop that the
// window handler ends, so a single frame is under way at a time. A second loop times pings to the
// same client process, and the two medians are divided.
constexpr int warmUp = 200;
// Both loops run 200 + 3000 = 3200 rounds; rounds 0 to 199 take the same path but are not
// recorded.
constexpr int samples = 3000;

// A program the bench starts and ends.
class Child final {
public:
    ~Child()
    {
        // Ends the process politely first: SIGTERM and up to ten seconds to leave, then a forced
        // kill.
        if (process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(process.processId()), SIGTERM);
        if (!process.waitForFinished(10000))
            process.kill();
        // Returns at once if the process has already ended; after a kill it collects the process
        // before QProcess is destroyed.
        process.waitForFinished(5000);
    }
    QProcess process;
};

// A session bus of the bench's own, so that no running message client of the user's
// session is disturbed; this process and its children use it from now on.
void startPrivateBus(const QTemporaryDir &dir, Child &daemon)
{
    const QString socket = dir.filePath(u"bus"_s);
    QFile config(dir.filePath(u"bus.conf"_s));
    if (!config.open(QIODevice::WriteOnly))
        throw Bench::Failure(u"cannot write the bus configuration"_s);
    config.write(
        u"<busconfig><type>session</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>"
        "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
        "</busconfig>\n"_s.arg(socket)
            .toUtf8());
    // Closing flushes the text to disk; the daemon reads the file as soon as it starts.
    config.close();
    QDir().mkpath(dir.filePath(u"run"_s));
    // XDG_RUNTIME_DIR must be accessible to its owner alone.
    QFile::setPermissions(dir.filePath(u"run"_s),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // These must be set before the first use of sessionBus(), because Qt reads the address when it
    // connects and then keeps that connection.
    qputenv("DBUS_SESSION_BUS_ADDRESS", (u"unix:path="_s + socket).toUtf8());
    qputenv("XDG_RUNTIME_DIR", dir.filePath(u"run"_s).toUtf8());
    qputenv("XDG_DATA_HOME", dir.filePath(u"data"_s).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    daemon.process.start(u"dbus-daemon"_s, {u"--nofork"_s, u"--print-address"_s,
                                            u"--config-file="_s + config.fileName()});
    // The printed address shows that the daemon is up. The || keeps the connection test from
    // running before that output has arrived.
    if (!daemon.process.waitForReadyRead(20000) || !QDBusConnection::sessionBus().isConnected())
        throw Bench::Failure(u"cannot start a private dbus-daemon: "_s +
                             QDBusConnection::sessionBus().lastError().message());
}

// Blocks for up to 60 seconds and turns an error reply or a timeout into a Failure, so callers can
// read the reply without checking its type.
QDBusMessage callClient(const QString &service, const QString &path, const char *interface,
                        const QString &method, const QVariantList &args = {})
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, QString::fromLatin1(interface), method);
    call.setArguments(args);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 60000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw Bench::Failure(u"%1 failed: %2"_s.arg(method, reply.errorMessage()));
    return reply;
}

// Both values are in microseconds.
struct Figures {
    double median = 0;
    double p99 = 0;
};

// Takes the list by value because it sorts it, and needs at least one entry. With 3000 samples the
// median is element 1500 and p99 is element 2970.
Figures figuresOf(QList<double> us)
{
    std::sort(us.begin(), us.end());
    return {us.at(us.size() / 2), us.at(us.size() * 99 / 100)};
}

} // namespace

BENCH(msgrelay)
{
    if (!NetworkState::IsConnected())
        throw Bench::Failure(u"no network interface is up: the message client would not connect"_s);
    QTemporaryDir dir;
    Child daemon;
    startPrivateBus(dir, daemon);

    QTcpServer server;
    // Port 0 lets the system pick a free port, which is read back for the client's configuration
    // below.
    if (!server.listen(QHostAddress::LocalHost, 0))
        throw Bench::Failure(u"cannot listen"_s);
    const QString executable = dir.filePath(u"QvMessageClient"_s);
    QFile config(dir.filePath(u"config.ini"_s));
    if (!QFile::copy(QCoreApplication::applicationDirPath() + u"/QvMessageClient"_s, executable) ||
        !config.open(QIODevice::WriteOnly))
        throw Bench::Failure(u"cannot set up a copy of QvMessageClient"_s);
    config.write(
        "[MessageClient]\nhost=127.0.0.1\nPort=" + QByteArray::number(server.serverPort()) + "\n");
    config.close();
    // Declared after the bus daemon and the server, so it is destroyed before them and the client
    // ends while both still exist.
    Child client;
    client.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.process.start(executable, {});
    if (!server.waitForNewConnection(30000))
        throw Bench::Failure(u"QvMessageClient did not connect"_s);
    QTcpSocket *peer = server.nextPendingConnection();
    // Turns off Nagle's algorithm, which could hold back a small frame and add its delay to the
    // figures.
    peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);

    QElapsedTimer clock;
    clock.start();
    qint64 handled = 0;
    QEventLoop loop;
    MessageWindow window([&](quint32, qint64, qint64) {
        // The time is taken before the loop is told to stop, so leaving the loop is not counted.
        handled = clock.nsecsElapsed();
        loop.quit();
        return qint64(0);
    });
    const QDBusMessage created = callClient(QString::fromLatin1(QVMESSAGE_DBUS_SERVICE),
                                            QString::fromLatin1(QVMESSAGE_DBUS_FACTORY_PATH),
                                            QVMESSAGE_DBUS_FACTORY_INTERFACE, u"CreateObject"_s);
    // The sender's unique bus name ties the later calls and pings to the process that created the
    // object.
    const QString owner = created.service();
    callClient(owner, created.arguments().value(0).value<QDBusObjectPath>().path(),
               QVMESSAGE_DBUS_OBJECT_INTERFACE, u"AddHwnd"_s, {window.handle()});

    QTimer deadline;
    deadline.setSingleShot(true);
    // Exit code 1 marks a timeout; the handler's quit() makes exec() return 0.
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { loop.exit(1); });
    QList<double> relay;
    for (int i = 0; i < warmUp + samples; ++i) {
        const qint64 sent = clock.nsecsElapsed();
        peer->write(MessageFrame::encode(MessageFrame::numberPayload(i)));
        // Hands the frame to the system now instead of when the event loop next turns.
        peer->flush();
        // Restarts the limit, so each frame gets its own ten seconds.
        deadline.start(10000);
        if (loop.exec() != 0)
            throw Bench::Failure(u"number %1 did not reach the window"_s.arg(i));
        if (i >= warmUp)
            relay << double(handled - sent) / 1000.0;
    }
    deadline.stop();

    // The bare call: a Ping answered by the client's bus connection.
    QList<double> ping;
    // Built once outside the loop, so the ping times leave out creating the message.
    const QDBusMessage pingCall =
        QDBusMessage::createMethodCall(owner, u"/"_s, u"org.freedesktop.DBus.Peer"_s, u"Ping"_s);
    for (int i = 0; i < warmUp + samples; ++i) {
        const qint64 start = clock.nsecsElapsed();
        if (QDBusConnection::sessionBus().call(pingCall, QDBus::Block, 10000).type() !=
            QDBusMessage::ReplyMessage)
            throw Bench::Failure(u"Ping failed"_s);
        if (i >= warmUp)
            ping << double(clock.nsecsElapsed() - start) / 1000.0;
    }

    const Figures r = figuresOf(relay);
    const Figures p = figuresOf(ping);
    Bench::print(u"  frame to window handler: median %1 us, p99 %2 us (%3 numbers)"_s
                     .arg(r.median, 0, 'f', 1)
                     .arg(r.p99, 0, 'f', 1)
                     .arg(samples));
    Bench::print(u"  bare D-Bus round trip:   median %1 us, p99 %2 us"_s.arg(p.median, 0, 'f', 1)
                     .arg(p.p99, 0, 'f', 1));
    // With medians of 150 us and 60 us the ratio is 2.5, set against 3.0.
    Bench::target(u"relay latency / bare D-Bus round trip, median"_s, r.median / p.median, 3.0);
}
