// The demo message server and wms-msgsend, as real processes on 127.0.0.1.
#include "fixtures/MsgServerFixture.h"
#include "msgclient/MessageFrame.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A frame is the payload behind a two-byte length, low byte first: "7025" has 4 bytes and travels
// as 04 00 37 30 32 35. The byte counts awaited in the tests follow from this, such as 3 for "9"
// and 4 for "42".
QByteArray frame(const QByteArray &payload)
{
    return MessageFrame::encode(payload);
}

// Gives the tool's exit code, or -1 if it did not start or was still running after 30 seconds. The
// tests expect 0, 1 or 2, so -1 cannot be mistaken for a result. The tool's output goes straight
// to the test's own output.
int runTool(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral(WMS_BIN_DIR "/") + tool, args);
    if (!p.waitForFinished(30000))
        return -1;
    return p.exitCode();
}

} // namespace

// init runs before each data row, so every row talks to a fresh server process and no client or
// half-read frame is carried over.
class TestMsgServer final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<MsgServerFixture>();
        QVERIFY(m_server->start());
    }

    void cleanup() { m_server.reset(); }

    void relaysNumbersToEveryOtherClient_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("relayed");
        QTest::newRow("7025") << frame("7025") << QByteArray::fromHex("040037303235");
        QTest::newRow("-5, split byte by byte") << frame("-5") << QByteArray::fromHex("02002d35");
        // The $ marks a hexadecimal number, and the server passes the value on in decimal: 1F is 1
        // * 16 + 15 = 31.
        QTest::newRow("hex, as decimal") << frame("$1F") << frame("31");
        QTest::newRow("keep-alive absorbed") << (frame("#$%^#") + frame("1")) << frame("1");
        // A letter, an empty payload and a number with a trailing space are all dropped. The valid
        // 2 sent after them shows that the server goes on reading the same connection.
        QTest::newRow("no number dropped")
            << (frame("x") + frame({}) + frame("12 ") + frame("2")) << frame("2");
    }

    void relaysNumbersToEveryOtherClient()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, relayed);
        auto a = connectClient();
        auto b = connectClient();
        auto c = connectClient();
        // The row's name selects this way of sending, so renaming that row would silently turn it
        // into an ordinary write.
        if (QByteArray(QTest::currentDataTag()).contains("byte by byte")) {
            for (char byte : sent) {
                a->write(&byte, 1);
                // Each byte is handed to the system before the next is written, so the server can
                // receive the length and the payload in pieces and has to put them together.
                QVERIFY(a->waitForBytesWritten(5000));
            }
        } else {
            a->write(sent);
        }
        for (QTcpSocket *other : {b.get(), c.get()}) {
            QVERIFY(
                QTest::qWaitFor([&] { return other->bytesAvailable() >= relayed.size(); }, 10000));
            // Comparing all that has arrived, and not just the expected length, also catches extra
            // frames relayed before it.
            QCOMPARE(other->readAll(), relayed);
        }
        // The sender hears nothing of its own numbers: the first bytes it gets are b's.
        b->write(frame("9"));
        QVERIFY(QTest::qWaitFor([&] { return a->bytesAvailable() >= 3; }, 10000));
        QCOMPARE(a->readAll(), frame("9"));
    }

    void msgsendPushesOneNumber_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("relayed");
        // The smallest 32-bit number, given without a -- before it: the tool must not take the
        // leading minus for an option.
        QTest::newRow("negative") << QStringList{u"-2147483648"_s} << frame("-2147483648");
        QTest::newRow("after --") << QStringList{u"--"_s, u"-5"_s} << frame("-5");
    }

    void msgsendPushesOneNumber()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, relayed);
        auto listener = connectClient();
        QCOMPARE(runTool(u"wms-msgsend"_s,
                         QStringList{u"--port"_s, QString::number(m_server->port())} + args),
                 0);
        QVERIFY(
            QTest::qWaitFor([&] { return listener->bytesAvailable() >= relayed.size(); }, 10000));
        QCOMPARE(listener->readAll(), relayed);
    }

    void endsCleanlyOnSigterm()
    {
        auto client = connectClient();
        // The exit code must be 0, which a process killed by the signal itself would not report as
        // a normal end. The client must then see its connection closed.
        QCOMPARE(m_server->stop(), 0);
        QVERIFY(QTest::qWaitFor(
            [&] { return client->state() == QAbstractSocket::UnconnectedState; }, 10000));
    }

    void hostileClientLeavesTheOthersServed()
    {
        auto hostile = connectClient();
        auto a = connectClient();
        auto b = connectClient();
        QByteArray garbage;
        // A fixed seed gives the same bytes in each run, so a failure can be repeated. The
        // unsigned multiplication wraps around at 32 bits, and the top byte is used because the
        // low bits of such a generator repeat quickly.
        quint32 seed = 7;
        for (int i = 0; i < 200000; ++i) {
            seed = seed * 1103515245u + 12345u;
            garbage += char(seed >> 24);
        }
        // Read as a length, ffff announces 65535 bytes. The first 65535 bytes of garbage fill that
        // frame, and the remaining 134465 are taken as further lengths and payloads.
        hostile->write(QByteArray::fromHex("ffff") + garbage);
        QVERIFY(hostile->waitForBytesWritten(10000));
        a->write(frame("42"));
        // The sender of the garbage must still be connected and get the number too. For b, the
        // exact comparison shows that nothing from the garbage was relayed ahead of it.
        for (QTcpSocket *other : {b.get(), hostile.get()}) {
            QVERIFY(QTest::qWaitFor([&] { return other->bytesAvailable() >= 4; }, 10000));
            QCOMPARE(other->readAll(), frame("42"));
        }
    }

    // Exit code 2 stands for a command line that cannot be used. The numeric limits are tested
    // just beyond the 32-bit range with 2147483648, and with 70000 against the highest port,
    // 65535.
    void badCommandLines_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("msgsend: not a number") << u"wms-msgsend"_s << QStringList{u"abc"_s} << 2;
        QTest::newRow("msgsend: out of range")
            << u"wms-msgsend"_s << QStringList{u"2147483648"_s} << 2;
        QTest::newRow("msgsend: no number") << u"wms-msgsend"_s << QStringList{} << 2;
        QTest::newRow("msgsend: two numbers")
            << u"wms-msgsend"_s << QStringList{u"1"_s, u"2"_s} << 2;
        QTest::newRow("msgserver: bad address")
            << u"wms-msgserver"_s << QStringList{u"--bind"_s, u"nowhere"_s} << 2;
        QTest::newRow("msgserver: bad port")
            << u"wms-msgserver"_s << QStringList{u"--port"_s, u"70000"_s} << 2;
    }

    void badCommandLines()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QCOMPARE(runTool(tool, args), code);
    }

    void nobodyListening()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const QString port = QString::number(probe.serverPort());
        probe.close(); // a port that was free a moment ago
        // The command line is valid here, so a failed connection must give 1 and not the 2 of a
        // bad command line.
        QCOMPARE(runTool(u"wms-msgsend"_s, {u"--port"_s, port, u"1"_s}), 1);
        // A port already taken.
        QCOMPARE(runTool(u"wms-msgserver"_s, {u"--port"_s, QString::number(m_server->port())}), 1);
    }

private:
    // A connection can succeed on the client's side before the server has accepted it. Waiting for
    // the server's "connected " line makes sure it knows this client before another one sends, or
    // the relayed number could miss it. If connecting fails, the unconnected socket is returned
    // and the caller's own checks fail.
    std::unique_ptr<QTcpSocket> connectClient()
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, m_server->port());
        if (socket->waitForConnected(10000))
            (void)m_server->waitFor(u"connected "_s);
        return socket;
    }

    std::unique_ptr<MsgServerFixture> m_server;
};

QTEST_GUILESS_MAIN(TestMsgServer)
#include "tst_msgserver.moc"
