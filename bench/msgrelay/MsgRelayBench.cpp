// (msgrelay) The time from a frame leaving the message server to the registered window's
// handler running, through the real QvMessageClient, against the round trip of a bare
// D-Bus call to a peer process. The bench is the message server and the window; the window
// and the peer are the bench's own bare D-Bus objects, so that only the relay is ours.
#include "bench/Bench.h"
#include "bench/PrivateBus.h"
#include "bench/msgrelay/BarePeer.h"

#include "common/QvMessageClient_TLB.h"
#include "msgclient/MessageFrame.h"
#include "platform/system/NetworkState.h"
#include "platform/winmsg/WindowNames.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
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
#include <atomic>
#include <csignal>

using namespace Qt::StringLiterals;

namespace {

constexpr int warmUp = 200;
constexpr int rounds = 15;    // relay and bare call alternating; the median round counts
constexpr int perRound = 200; // of each kind

// Blocks for up to 60 s on the shared session connection and throws on anything but a proper
// reply, so callers can use the returned message without checking its type.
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

struct Figures {
    double median = 0;
    double p99 = 0;
};

// Takes the list by value, so that sorting leaves the caller's order alone. The list must not be
// empty. With the 200 values of a round the median is at(100), the upper of the two middle values,
// and p99 is at(198).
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
    Bench::Child daemon;
    Bench::startPrivateBus(dir, daemon);

    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        throw Bench::Failure(u"cannot listen"_s);
    // The copy lies in the temporary folder beside a config.ini of its own, which names the port
    // the system picked for listen(..., 0).
    const QString executable = dir.filePath(u"QvMessageClient"_s);
    QFile config(dir.filePath(u"config.ini"_s));
    if (!QFile::copy(QCoreApplication::applicationDirPath() + u"/QvMessageClient"_s, executable) ||
        !config.open(QIODevice::WriteOnly))
        throw Bench::Failure(u"cannot set up a copy of QvMessageClient"_s);
    config.write(
        "[MessageClient]\nhost=127.0.0.1\nPort=" + QByteArray::number(server.serverPort()) + "\n");
    // Closed before the client starts, so that the buffered text is in the file by then.
    config.close();
    Bench::Child client;
    client.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.process.start(executable, {});
    if (!server.waitForNewConnection(30000))
        throw Bench::Failure(u"QvMessageClient did not connect"_s);
    QTcpSocket *peer = server.nextPendingConnection();
    // Turns off Nagle's algorithm: a small frame goes out at once and does not wait for earlier
    // data to be acknowledged, a wait that would count as relay time.
    peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);

    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> handled{0};
    QEventLoop loop;
    // The window: a bus name of a window handle, on a connection of its own as a window has.
    BarePeer window([&] {
        // The time is taken first, so that waking the loop is not part of it.
        handled = clock.nsecsElapsed();
        // Queued, because quit() on a loop that is not yet in exec() is lost; as a posted event it
        // waits until the loop runs.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    // The process id moves up eight bits and the low byte is filled: process 1234 gives 1234 * 256
    // + 255 = 316159. The result fits a qint32 for process ids below 8388608.
    const qint32 handle = qint32(QCoreApplication::applicationPid() << 8 | 255);
    QDBusConnection windowBus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"wms-bench-window"_s);
    // The object is registered before the name, so that whoever sees the name finds the window
    // behind it. DontQueueService makes a name already taken fail here at once, with no waiting in
    // the queue for it.
    if (!windowBus.registerVirtualObject(QString::fromLatin1(WinMsg::WindowPath), &window) ||
        windowBus.interface()->registerService(WinMsg::busNameFor(handle),
                                               QDBusConnectionInterface::DontQueueService,
                                               QDBusConnectionInterface::DontAllowReplacement) !=
            QDBusConnectionInterface::ServiceRegistered)
        throw Bench::Failure(u"cannot publish the window"_s);
    const QDBusMessage created = callClient(QString::fromLatin1(QVMESSAGE_DBUS_SERVICE),
                                            QString::fromLatin1(QVMESSAGE_DBUS_FACTORY_PATH),
                                            QVMESSAGE_DBUS_FACTORY_INTERFACE, u"CreateObject"_s);
    callClient(created.service(), created.arguments().value(0).value<QDBusObjectPath>().path(),
               QVMESSAGE_DBUS_OBJECT_INTERFACE, u"AddHwnd"_s, {handle});

    // The bare call: a round trip to the bench's peer in a process of its own.
    Bench::Child echo;
    const QString echoName = u"org.wms.BenchEcho"_s;
    echo.process.start(QCoreApplication::applicationDirPath() + u"/wms-bench-dbus-echo"_s, {echoName});
    // The peer prints its line only after it owns its name, so the first output means that Echo
    // can be called.
    if (!echo.process.waitForReadyRead(20000))
        throw Bench::Failure(u"wms-bench-dbus-echo did not start"_s);
    QDBusMessage echoCall = QDBusMessage::createMethodCall(echoName, u"/"_s, echoName, u"Echo"_s);
    echoCall << qlonglong(7025);

    QTimer deadline;
    deadline.setSingleShot(true);
    // The window's quit ends the loop with 0, the timer with 1; relayOnce tells arrival from
    // timeout by that.
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { loop.exit(1); });
    int number = 0;
    // Sends one number and runs the loop until the window has it, so the next number is not sent
    // while one is still on its way. Both times come from the same clock in this process; encoding
    // and writing the frame are included. Returns microseconds.
    const auto relayOnce = [&] {
        const qint64 sent = clock.nsecsElapsed();
        peer->write(MessageFrame::encode(MessageFrame::numberPayload(++number)));
        peer->flush();
        deadline.start(10000);
        if (loop.exec() != 0)
            throw Bench::Failure(u"number %1 did not reach the window"_s.arg(number));
        return double(handled - sent) / 1000.0;
    };
    const auto callOnce = [&] {
        const qint64 start = clock.nsecsElapsed();
        if (QDBusConnection::sessionBus().call(echoCall, QDBus::Block, 10000).type() !=
            QDBusMessage::ReplyMessage)
            throw Bench::Failure(u"Echo failed"_s);
        return double(clock.nsecsElapsed() - start) / 1000.0;
    };
    for (int i = 0; i < warmUp; ++i) {
        relayOnce();
        callOnce();
    }
    QList<double> relay, bare, ratios;
    for (int round = 0; round < rounds; ++round) {
        QList<double> r, b;
        for (int i = 0; i < perRound; ++i)
            r << relayOnce();
        for (int i = 0; i < perRound; ++i)
            b << callOnce();
        // Each round is compared with itself, so a machine that slows down over the run affects
        // both sides of a ratio much alike. Medians of 180 and 120 us give 1.5.
        ratios << figuresOf(r).median / figuresOf(b).median;
        relay += r;
        bare += b;
    }
    deadline.stop();

    // Over all rounds there are 15 * 200 = 3000 values of each kind, so p99 is the one at index
    // 2970.
    const Figures r = figuresOf(relay);
    const Figures p = figuresOf(bare);
    Bench::print(u"  frame to window handler: median %1 us, p99 %2 us (%3 numbers)"_s
                     .arg(r.median, 0, 'f', 1)
                     .arg(r.p99, 0, 'f', 1)
                     .arg(relay.size()));
    Bench::print(u"  bare D-Bus round trip to a peer of the bench's own: median %1 us, p99 %2 us"_s
                     .arg(p.median, 0, 'f', 1)
                     .arg(p.p99, 0, 'f', 1));
    Bench::print(u"  %1 rounds of %2 of each, alternating; the ratio of each round's medians, "
                 "from %3x to %4x"_s.arg(rounds)
                     .arg(perRound)
                     .arg(*std::min_element(ratios.begin(), ratios.end()), 0, 'f', 2)
                     .arg(*std::max_element(ratios.begin(), ratios.end()), 0, 'f', 2));
    Bench::target(u"relay latency / bare D-Bus round trip, median round"_s, Bench::median(ratios), 1.5);
}
