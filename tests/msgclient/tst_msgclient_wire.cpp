// The message client's TCP side against a real server on 127.0.0.1: keep-alive, sending,
// receiving and relaying, framing, settings and failures.
#include "common/WindowMessages.h"
#include "fixtures/FormHarness.h"
#include "fixtures/PrivateBus.h"
#include "msgclient/MessageClientConfig.h"
#include "msgclient/U_Client.h"
#include "platform/winmsg/SendMessage.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
// Runs the client's form against a TCP server in the same process and checks both directions: the
// bytes the server receives, and the window messages and log lines that follow from bytes the
// server pushes. A frame is a two-byte length, low byte first, followed by that many bytes of
// text. Most tests write the settings, create the form, which tries to connect at once, and accept
// the connection before sending anything. Settings must therefore be in place before create(), and
// log comparisons count the connection line as the first entry. The constants hold the client's
// log texts, compared word for word.
const QString Connected = u"成功与消息服务器端连接！"_s;
const QString HeartbeatSent = u"成功发送心跳包至服务器！"_s;
const QString HeartbeatFailed = u"发送心跳包至服务器失败！"_s;
const QString Received = u"接收到服务器端消息，消息内容："_s;
const QString Accepted = u"，系统将通知客户端界面"_s;
const QString Rejected = u"，不符合消息格式！系统不通知各界面"_s;

// Builds the text expected in the harness's list of deliveries: notify("A", 7025) gives "A 6025 1
// 7025". Only the window name and the number differ between deliveries.
QString notify(const QString &window, qint32 number)
{
    return u"%1 6025 1 %2"_s.arg(window).arg(number);
}
} // namespace

// The tests rely on two ways of waiting. Socket traffic needs the event loop, so its effects are
// awaited with QTRY macros, while direct calls on the form are checked right after they return.
class TestMsgClientWire final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        QVERIFY2(m_bus.start(&why), qPrintable(why));
    }

    void init() { h = std::make_unique<FormHarness>(); }
    void cleanup() { h.reset(); }

    // A 20 ms interval passed to create() replaces the long one of normal use, so the form's own
    // timer sends the keep-alive and the test does not have to call it.
    void keepAliveByItsTimer()
    {
        h->writeConfig();
        auto *form = h->create(20);
        QVERIFY(h->acceptPeer());
        // Seven bytes: the length 05 00, then the five characters #$%^#. fromHex() skips the blank
        // in the string.
        QCOMPARE(h->receive(7), QByteArray::fromHex("0500232425 5e23"));
        QTRY_VERIFY(h->log().contains(FormHarness::stamp() + HeartbeatSent));
        auto *timer = form->findChild<QTimer *>(u"TM_Heartbeat"_s);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 20);
        // The interval of the real service settings is checked separately, since the form above
        // runs with the shortened one: 400000 ms are 6 minutes 40 seconds.
        QCOMPARE(MessageClientServices::system().heartbeatIntervalMs, 400000);
    }

    // Numbers go out as decimal text, so the length counts characters and not the size of an
    // integer. The largest 32-bit value has ten digits and the length 0a 00; the smallest has a
    // minus sign as well and the length 0b 00.
    void sendNumbers_data()
    {
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("7025") << qint64(7025) << QByteArray::fromHex("040037303235");
        QTest::newRow("-5") << qint64(-5) << QByteArray::fromHex("02002d35");
        QTest::newRow("0") << qint64(0) << QByteArray::fromHex("010030");
        QTest::newRow("max") << qint64(2147483647)
                             << QByteArray::fromHex("0a0032313437343833363437");
        QTest::newRow("min") << qint64(-2147483648LL)
                             << QByteArray::fromHex("0b002d32313437343833363438");
    }

    void sendNumbers()
    {
        QFETCH(qint64, number);
        QFETCH(QByteArray, bytes);
        h->writeConfig();
        auto *form = h->create();
        QVERIFY(h->acceptPeer());
        // Starts at minus one so that the 0 expected below must really have been written as the
        // answer.
        qint64 result = -1;
        // The number travels as LPARAM of a window message to the form, the way another program
        // would ask for it to be sent.
        QVERIFY(WinMsg::SendMessage(form->Handle(), WM_MSGCLIENT_SEND, 0, number, &result));
        QCOMPARE(result, qint64(0));
        QCOMPARE(h->receive(bytes.size()), bytes);
        QCOMPARE(h->log().last(),
                 FormHarness::stamp() + u"成功发送消息，消息序号为："_s + QString::number(number));
    }

    // A frame that cannot go out because the connection is not yet up is reported as failed.
    void writesBeforeTheConnectionIsUp_data()
    {
        QTest::addColumn<bool>("heartbeat");
        QTest::addColumn<QString>("line");
        QTest::newRow("keep-alive") << true << HeartbeatFailed;
        QTest::newRow("number") << false << u"发送消息失败，消息序号为：5"_s;
    }

    // With the network off, create() makes no attempt to connect. Once it is on, the keep-alive or
    // the number starts the attempt and tries to write at once, before the connection can be up.
    void writesBeforeTheConnectionIsUp()
    {
        QFETCH(bool, heartbeat);
        QFETCH(QString, line);
        h->writeConfig();
        h->network = false; // no attempt at start
        auto *form = h->create();
        h->network = true;
        if (heartbeat)
            form->TM_HeartbeatTimer();
        else
            QVERIFY(WinMsg::SendMessage(form->Handle(), WM_MSGCLIENT_SEND, 0, 5));
        // The success line is written when the attempt is started, not when the connection is up,
        // so it comes before the failure line of the same call.
        QCOMPARE(h->log(),
                 (QStringList{FormHarness::stamp() + Connected, FormHarness::stamp() + line}));
        // Nothing went out: the first bytes the server sees are those of the next number.
        QVERIFY(h->acceptPeer());
        // Had the failed frame been kept and sent later, the server would see it first: 01 00 35
        // for the number 5, or the keep-alive's 05 00. Reading 01 00 36 proves that it was
        // dropped.
        QVERIFY(WinMsg::SendMessage(form->Handle(), WM_MSGCLIENT_SEND, 0, 6));
        QCOMPARE(h->receive(3), QByteArray::fromHex("010036"));
    }

    void noNetwork()
    {
        h->writeConfig();
        h->network = false;
        auto *form = h->create();
        form->TM_HeartbeatTimer();
        QVERIFY(WinMsg::SendMessage(form->Handle(), WM_MSGCLIENT_SEND, 0, 5));
        // Both calls leave the same line. Without a network the number 5 is reported with the
        // keep-alive text and not with the text for a failed number.
        QCOMPARE(h->log(), QStringList(2, FormHarness::stamp() + HeartbeatFailed));
        // A connection attempt would have left the unconnected state at once.
        QCOMPARE(h->clientSocket()->state(), QAbstractSocket::UnconnectedState);
    }

    // Without a configuration file the client stays quiet: no attempt, no log line, and false from
    // ConnectServer(). An empty file is a different case, see defaultSettings().
    void noConfigFile()
    {
        auto *form = h->create();
        QVERIFY(!form->ConnectServer());
        form->TM_HeartbeatTimer();
        form->RzBitBtn5Click();
        QVERIFY(h->log().isEmpty());
        QCOMPARE(h->clientSocket()->state(), QAbstractSocket::UnconnectedState);
    }

    void portThatIsNotANumber()
    {
        h->writeConfig(u"127.0.0.1"_s, u"abc"_s);
        auto *form = h->create(20);
        const QString error = u"'abc' is not a valid integer value"_s;
        // The first attempt, made while the form is created, has already failed here. The port is
        // read before any connection is tried, which is why the log is still empty at the end.
        QCOMPARE(h->dialogs.texts(), QStringList{error});
        QCOMPARE(h->dialogs.calls.first().type, DlgType::Error);
        // Every keep-alive tries again, and the timer keeps running.
        QTRY_VERIFY(h->dialogs.calls.size() >= 3);
        QCOMPARE(h->dialogs.texts().last(), error);
        QVERIFY(form->findChild<QTimer *>(u"TM_Heartbeat"_s)->isActive());
        QVERIFY(h->log().isEmpty());
    }

    // A port is taken modulo 65536 and not refused. The default 20110901 is 306 * 65536 + 56885,
    // so it means port 56885; 65536 becomes 0 and -1 becomes 65535. A leading $ marks hexadecimal:
    // $10050 loses its top digit and leaves 0x50.
    void portIsReducedToSixteenBits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port");
        QTest::newRow("default") << u"20110901"_s << 56885;
        QTest::newRow("plain") << u"56885"_s << 56885;
        QTest::newRow("65536") << u"65536"_s << 0;
        QTest::newRow("-1") << u"-1"_s << 65535;
        QTest::newRow("hex") << u"$10050"_s << 0x50;
    }

    void portIsReducedToSixteenBits()
    {
        QFETCH(QString, text);
        QFETCH(int, port);
        QCOMPARE(int(MessageClientConfig::portOf(text)), port);
    }

    void connectsThroughAReducedPort()
    {
        // Adding a multiple of 65536 must not change the port reached. If the server listens on
        // 40000, the file holds 236608, which is reduced to 40000 again.
        h->writeConfig(u"127.0.0.1"_s, QString::number(h->serverPort() + 3 * 65536));
        h->create();
        QVERIFY(h->acceptPeer());
        QCOMPARE(h->log(), QStringList{FormHarness::stamp() + Connected});
    }

    void defaultSettings()
    {
        // Listens on the port the default setting comes down to, in place of the harness's own
        // server. That port is fixed and may be taken by another program, in which case the test
        // is skipped and not failed.
        QTcpServer standard;
        if (!standard.listen(QHostAddress::LocalHost, 56885))
            QSKIP("port 56885 is in use on this machine");
        QFile(h->folder() + u"/config.ini"_s).open(QIODevice::WriteOnly); // present, but empty
        h->create();
        QVERIFY(standard.waitForNewConnection(10000));
    }

    // The payload is read as a signed 32-bit number. Blanks are accepted in front but not behind,
    // $ and 0x mark hexadecimal, and 2147483648 is one too large. The text ends at the first zero
    // byte, so three zero bytes are shown as empty and rejected.
    void receive_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("number");
        QTest::newRow("7025") << QByteArray("7025") << u"7025"_s << true << 7025;
        QTest::newRow("leading blanks") << QByteArray("  12") << u"  12"_s << true << 12;
        QTest::newRow("trailing blank") << QByteArray("12 ") << u"12 "_s << false << 0;
        QTest::newRow("$1F") << QByteArray("$1F") << u"$1F"_s << true << 31;
        QTest::newRow("0x10") << QByteArray("0x10") << u"0x10"_s << true << 16;
        QTest::newRow("keep-alive text") << QByteArray("#$%^#") << u"#$%^#"_s << false << 0;
        QTest::newRow("out of range") << QByteArray("2147483648") << u"2147483648"_s << false << 0;
        QTest::newRow("min") << QByteArray("-2147483648") << u"-2147483648"_s << true
                             << int(-2147483647 - 1);
        QTest::newRow("zero bytes only") << QByteArray(3, '\0') << QString() << false << 0;
        // The explicit size of 5 is needed because the plain constructor would stop at the zero
        // byte and the client would receive just "12".
        QTest::newRow("stops at a zero byte") << QByteArray("12\0ab", 5) << u"12"_s << true << 12;
        QTest::newRow("GBK text") << QByteArray("\xca\xfd\xd7\xd6") << u"数字"_s << false << 0;
    }

    // Sends one payload to a client with one registered window. Accepted or not, it adds one log
    // line; the window is notified only if the payload is a number.
    void receive()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, shown);
        QFETCH(bool, accepted);
        QFETCH(int, number);
        h->writeConfig();
        auto *form = h->create();
        QVERIFY(h->acceptPeer());
        form->setHandleLines({QString::number(h->addWindow(u"A"_s))});
        h->push(frame(payload));
        const QString line =
            FormHarness::stamp() + Received + shown + (accepted ? Accepted : Rejected);
        // Two lines: the one for the connection and the one for this payload.
        QTRY_COMPARE(h->log().size(), 2);
        QCOMPARE(h->log().last(), line);
        QCOMPARE(h->deliveries, accepted ? QStringList{notify(u"A"_s, number)} : QStringList());
    }

    // An empty frame must use up its two length bytes and nothing else. If it were skipped
    // wrongly, the frame for 5 in the middle would be read from the wrong position. It also leaves
    // no log line, unlike a payload of zero bytes.
    void zeroLengthFramesDoNothing()
    {
        h->writeConfig();
        auto *form = h->create();
        QVERIFY(h->acceptPeer());
        form->setHandleLines({QString::number(h->addWindow(u"A"_s))});
        h->push(frame({}) + frame({}) + frame("5") + frame({}));
        QTRY_COMPARE(h->deliveries, QStringList{notify(u"A"_s, 5)});
        QCOMPARE(h->log().size(), 2); // the connection line and the one for 5
    }

    void framesSplitByteByByte()
    {
        h->writeConfig();
        auto *form = h->create();
        QVERIFY(h->acceptPeer());
        form->setHandleLines({QString::number(h->addWindow(u"A"_s))});
        QSignalSpy reads(h->clientSocket(), &QTcpSocket::readyRead);
        const QByteArray bytes = frame("7025") + frame("-3");
        // frame("7025") fills positions 0 to 5 and frame("-3") positions 6 to 9, so the count of
        // deliveries rises to 1 at i = 5 and to 2 at i = 9. Splitting after the first length byte
        // covers a length that is itself incomplete.
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            h->push(bytes.mid(i, 1));
            // Waiting for readyRead after every byte keeps the bytes from arriving together. The
            // size check accepts a signal that was recorded before wait() began, and clear() makes
            // the next round count its own signal.
            QVERIFY(reads.wait(10000) || reads.size() > 0);
            reads.clear();
            // A frame counts only once its last byte is in.
            const int expected = i < 5 ? 0 : i < 9 ? 1 : 2;
            QCOMPARE(h->deliveries.size(), expected);
        }
        QCOMPARE(h->deliveries, (QStringList{notify(u"A"_s, 7025), notify(u"A"_s, -3)}));
    }

    void manyFramesInOneRead()
    {
        h->writeConfig();
        auto *form = h->create();
        QVERIFY(h->acceptPeer());
        form->setHandleLines({QString::number(h->addWindow(u"A"_s))});
        QByteArray bytes;
        QStringList expected;
        // After every hundredth number come an empty frame and an "x", which is no number. Six
        // such pairs are mixed in, and neither kind may disturb the order of the 600 deliveries.
        for (int i = 1; i <= 600; ++i) {
            bytes += frame(QByteArray::number(i));
            expected << notify(u"A"_s, i);
            if (i % 100 == 0)
                bytes += frame({}) + frame("x");
        }
        h->push(bytes);
        QTRY_COMPARE(h->deliveries.size(), expected.size());
        QCOMPARE(h->deliveries, expected);
        // The connection line, 600 accepted numbers and six rejected "x" make 607, below the limit
        // of 1001, so no line has been dropped. The empty frames add nothing.
        QCOMPARE(h->log().size(), 1 + 600 + 6);
        // Index 0 is the connection line, so number 100 stands at index 100 and the "x" sent right
        // after it at 101.
        QCOMPARE(h->log().at(100), FormHarness::stamp() + Received + u"100"_s + Accepted);
        QCOMPARE(h->log().at(101), FormHarness::stamp() + Received + u"x"_s + Rejected);
    }

    // The relay follows the order of the list, not the order in which the windows were made. A
    // handle without a window is passed over, but a line that is no number stops the walk: A
    // before it is notified, B behind it is not.
    void relayOrder_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QStringList>("notified");
        QTest::newRow("two windows, in order")
            << QStringList{u"B"_s, u"A"_s} << QStringList{u"B"_s, u"A"_s};
        QTest::newRow("dead window skipped")
            << QStringList{u"A"_s, u"dead"_s, u"B"_s} << QStringList{u"A"_s, u"B"_s};
        QTest::newRow("not a number ends the walk")
            << QStringList{u"A"_s, u"abc"_s, u"B"_s} << QStringList{u"A"_s};
        QTest::newRow("empty list") << QStringList() << QStringList();
    }

    void relayOrder()
    {
        QFETCH(QStringList, list);
        QFETCH(QStringList, notified);
        h->writeConfig();
        auto *form = h->create();
        QVERIFY(h->acceptPeer());
        const QString a = QString::number(h->addWindow(u"A"_s));
        const QString b = QString::number(h->addWindow(u"B"_s));
        const QString dead = QString::number(FormHarness::deadHandle());
        // Swaps the row's names for the handles known only now; other text, such as "abc", stays
        // as it is.
        for (QString &line : list)
            line = line == u"A"_s ? a : line == u"B"_s ? b : line == u"dead"_s ? dead : line;
        form->setHandleLines(list);
        h->push(frame("7025"));
        QTRY_COMPARE(h->log().size(), 2);
        // The log says accepted in all rows, even with an empty list or a walk that stopped,
        // because the line speaks of the payload and not of who was reached.
        QCOMPARE(h->log().last(), FormHarness::stamp() + Received + u"7025"_s + Accepted);
        QStringList expected;
        for (const QString &w : notified)
            expected << notify(w, 7025);
        QCOMPARE(h->deliveries, expected);
    }

    void logIsBounded()
    {
        auto *form = h->create();
        for (int i = 1; i <= 1001; ++i)
            form->AddLog(u"line %1"_s.arg(i));
        QCOMPARE(h->log().size(), 1001);
        QCOMPARE(h->log().first(), FormHarness::stamp() + u"line 1"_s);
        form->AddLog(u"line 1002"_s);
        QCOMPARE(h->log().size(), 1001);
        QCOMPARE(h->log().first(), FormHarness::stamp() + u"line 2"_s);
        QCOMPARE(h->log().last(), FormHarness::stamp() + u"line 1002"_s);
    }

    // After bytes that are no protocol at all, the client still works once reconnected.
    void hostileBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray garbage;
        // A fixed seed with a simple generator gives the same 256 KiB in every run, so a failure
        // can be repeated. The top byte of each value is used because the low bits of such a
        // generator repeat quickly.
        quint32 seed = 12345;
        for (int i = 0; i < 256 * 1024; ++i) {
            seed = seed * 1103515245u + 12345u;
            garbage += char(seed >> 24);
        }
        // The rows cover lengths that make no sense, a frame that promises 65535 bytes and gets
        // 1000, and 40 frames of the greatest length two bytes can express.
        QTest::newRow("garbage") << garbage;
        QTest::newRow("huge length, then silence")
            << (QByteArray::fromHex("ffff") + QByteArray(1000, '7'));
        QTest::newRow("longest frames") << (frame(QByteArray(65535, 'z')).repeated(40));
    }

    void hostileBytes()
    {
        QFETCH(QByteArray, bytes);
        h->writeConfig();
        auto *form = h->create();
        QVERIFY(h->acceptPeer());
        form->setHandleLines({QString::number(h->addWindow(u"A"_s))});
        h->push(bytes);
        // Waits until the server has handed over all its bytes before it disconnects. The client
        // must then be seen as unconnected, because a click on the test button during a live
        // connection would not open a new one.
        QTRY_VERIFY(h->peer()->bytesToWrite() == 0);
        h->peer()->disconnectFromHost();
        QTRY_COMPARE(h->clientSocket()->state(), QAbstractSocket::UnconnectedState);
        form->RzBitBtn5Click(); // 测试连接
        QVERIFY(h->acceptPeer());
        // The first bytes may by chance have held valid numbers, so earlier deliveries are
        // discarded. The exact match below then shows that no unfinished frame from the old
        // connection was put in front of the new one.
        h->deliveries.clear();
        h->push(frame("7025"));
        QTRY_COMPARE(h->deliveries, QStringList{notify(u"A"_s, 7025)});
        QVERIFY(h->log().size() <= 1001);
        for (const QString &line : h->log())
            QVERIFY(line.size() < 300); // a long payload is shown shortened
    }

    // Pushes 50000 frames at once and checks that none is lost, that the last one is right and
    // that the event loop still serves others meanwhile.
    void floodKeepsTheEventLoopTurning()
    {
        h->writeConfig();
        auto *form = h->create();
        QVERIFY(h->acceptPeer());
        form->setHandleLines({QString::number(h->addWindow(u"A"_s))});
        int ticks = 0;
        QTimer ticker;
        // A timer with interval 0 fires once per turn of the event loop, so ticks counts the turns
        // that pass while the frames are handled.
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(0);
        const int count = 50000;
        QByteArray bytes;
        for (int i = 0; i < count; ++i)
            bytes += frame(QByteArray::number(i));
        h->push(bytes);
        // The longer limit of two minutes replaces the default of QTRY_COMPARE, which is too short
        // for this many deliveries on a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(h->deliveries.size(), count, 120000);
        QCOMPARE(h->deliveries.last(), notify(u"A"_s, count - 1));
        QCOMPARE(h->log().size(), 1001);
        // The frames were handled in many turns of the event loop, not in one.
        QVERIFY(ticks > count / 1000);
    }

private:
    // Declared before the harness and so destroyed after it; one bus serves the whole class.
    PrivateBus m_bus;
    std::unique_ptr<FormHarness> h;
};

WMS_TEST_MAIN(TestMsgClientWire)
#include "tst_msgclient_wire.moc"
