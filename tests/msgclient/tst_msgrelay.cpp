// The whole relay with real processes: wms-msgserver, QvMessageClient and a window of this
// process registered through the bus; numbers pushed by wms-msgsend and by a raw client.
#include "common/QvMessageClient_TLB.h"
#include "common/WindowMessages.h"
#include "fixtures/ClientCopy.h"
#include "fixtures/MsgServerFixture.h"
#include "fixtures/PrivateBus.h"
#include "msgclient/MessageFrame.h"
#include "platform/system/NetworkState.h"
#include "platform/winmsg/MessageWindow.h"
#include "platform/winmsg/SendMessage.h"
#include "support/TestMain.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

// The slots run in declaration order and share one server, one client and one registered window,
// all set up once in initTestCase(); if that fails, QtTest does not run the others.
class TestMsgRelay final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The client makes no connection while the machine reports no network.
        if (!NetworkState::IsConnected())
            QSKIP("no network interface is up on this machine");
        QString why;
        // Comes before the first QDBusConnection::sessionBus(), because Qt connects that once and
        // hands out the same connection afterwards.
        QVERIFY2(m_bus.start(&why), qPrintable(why));
        QVERIFY(m_server.start());
        QVERIFY(m_client.isValid());
        // The client's settings need the server's port, so the server is started first, and they
        // are written before the client starts.
        m_client.writeConfig(u"127.0.0.1"_s, QString::number(m_server.port()));
        QVERIFY(m_client.start());
        // Without this wait a test could push a number before the server has taken the client's
        // connection.
        QVERIFY(!m_server.waitFor(u"connected "_s).isEmpty());

        // Keeps a message as "msg w l" text and ends the loop of waitForMessages() once the
        // awaited count is there. While no loop runs, quit() has no effect.
        m_window = std::make_unique<MessageWindow>([this](quint32 msg, qint64 w, qint64 l) {
            m_received << u"%1 %2 %3"_s.arg(msg).arg(w).arg(l);
            if (m_received.size() >= m_awaited)
                m_arrived.quit();
            return qint64(0);
        });
        QDBusMessage create = QDBusMessage::createMethodCall(
            QString::fromLatin1(QVMESSAGE_DBUS_SERVICE),
            QString::fromLatin1(QVMESSAGE_DBUS_FACTORY_PATH),
            QString::fromLatin1(QVMESSAGE_DBUS_FACTORY_INTERFACE), u"CreateObject"_s);
        const QDBusMessage created =
            QDBusConnection::sessionBus().call(create, QDBus::Block, 60000);
        QCOMPARE(created.type(), QDBusMessage::ReplyMessage);
        // The reply carries the unique bus name of the process that answered, so later calls go to
        // that process and its object path.
        m_clientService = created.service();
        m_objectPath = created.arguments().value(0).value<QDBusObjectPath>().path();
        QDBusMessage add = QDBusMessage::createMethodCall(
            m_clientService, m_objectPath, QString::fromLatin1(QVMESSAGE_DBUS_OBJECT_INTERFACE),
            u"AddHwnd"_s);
        add << m_window->handle();
        const QDBusMessage added = QDBusConnection::sessionBus().call(add, QDBus::Block, 60000);
        // AddHwnd answers with a status byte, 0 here for success, and a variant holding the
        // client's own window, which windowSendsThroughTheClient() sends to.
        QCOMPARE(added.arguments().value(0).value<uchar>(), uchar(0));
        m_clientWindow = added.arguments().value(1).value<QDBusVariant>().variant().toInt();
        QVERIFY(m_clientWindow > 0);
    }

    void init() { m_received.clear(); }

    void pushedNumberReachesTheWindow()
    {
        QProcess send;
        send.start(QStringLiteral(WMS_BIN_DIR "/wms-msgsend"),
                   {u"--port"_s, QString::number(m_server.port()), u"7025"_s});
        QVERIFY(send.waitForFinished(30000));
        QCOMPARE(send.exitCode(), 0);
        QVERIFY(waitForMessages(1));
        QCOMPARE(m_received, QStringList{u"6025 1 7025"_s});
    }

    void windowSendsThroughTheClient()
    {
        QTcpSocket listener;
        listener.connectToHost(QHostAddress::LocalHost, m_server.port());
        QVERIFY(listener.waitForConnected(10000));
        // A finished connect on this side does not mean the server has taken the socket; a number
        // relayed before that would miss the listener.
        QVERIFY(!m_server.waitFor(u"connected "_s).isEmpty());
        qint64 result = -1;
        QVERIFY(WinMsg::SendMessage(m_clientWindow, WM_MSGCLIENT_SEND, 0, -5, &result));
        QCOMPARE(result, qint64(0));
        QVERIFY(QTest::qWaitFor([&] { return listener.bytesAvailable() >= 4; }, 10000));
        // The value -5 travels as text: 2d 35 are the characters '-' and '5', and 02 00 before
        // them matches their count of 2, low byte first.
        QCOMPARE(listener.readAll(), QByteArray::fromHex("02002d35"));
        QVERIFY(m_received.isEmpty()); // the server does not echo to the sender
    }

    void tenThousandNumbersArriveInOrder()
    {
        QTcpSocket pusher;
        pusher.connectToHost(QHostAddress::LocalHost, m_server.port());
        QVERIFY(pusher.waitForConnected(10000));
        QVERIFY(!m_server.waitFor(u"connected "_s).isEmpty());
        const int count = 10000;
        QByteArray bytes;
        QStringList expected;
        for (int i = 1; i <= count; ++i) {
            bytes += MessageFrame::encode(MessageFrame::numberPayload(i));
            expected << u"6025 1 %1"_s.arg(i);
        }
        // The automation object is asked all along: how long its answers take while the
        // client relays the flood is printed.
        QList<qint64> latencies;
        int failures = 0;
        QTimer probe;
        probe.setInterval(20);
        connect(&probe, &QTimer::timeout, this, [&] {
            QDBusMessage call = QDBusMessage::createMethodCall(
                m_clientService, m_objectPath, QString::fromLatin1(QVMESSAGE_DBUS_OBJECT_INTERFACE),
                u"FreeHwnd"_s);
            // -1 is not the handle registered in initTestCase(), whose release would cut this
            // window off during the flood.
            call << qint32(-1);
            auto *watcher =
                new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
            // Copied into the lambda below, so calls that overlap keep separate start times.
            QElapsedTimer sent;
            sent.start();
            connect(watcher, &QDBusPendingCallWatcher::finished, this, [&, watcher, sent] {
                latencies << sent.elapsed();
                failures += watcher->isError();
                watcher->deleteLater();
            });
        });
        probe.start();
        pusher.write(bytes);
        QVERIFY(waitForMessages(count));
        probe.stop();
        // at() and last() below need at least one answer, and a fast flood could end before the
        // first one.
        QTRY_VERIFY(!latencies.isEmpty());
        QCOMPARE(m_received, expected);
        QCOMPARE(failures, 0);
        std::sort(latencies.begin(), latencies.end());
        // Index size / 2 takes the upper middle of an even count: of 4 sorted answers, the one at
        // index 2 is printed as the median.
        qInfo("automation object during the flood: %lld answers, median %lld ms, slowest %lld ms",
              qint64(latencies.size()), latencies.at(latencies.size() / 2), latencies.last());
    }

private:
    // Runs the event loop (which QTRY_* would leave idle between its polls) until count
    // messages have arrived.
    bool waitForMessages(int count)
    {
        // Set before the loop starts, since the window's handler reads it to decide when to quit.
        m_awaited = count;
        // When the messages are already here, no further one may come to end the loop, so it is
        // not entered.
        if (m_received.size() < count) {
            QTimer deadline;
            deadline.setSingleShot(true);
            connect(&deadline, &QTimer::timeout, &m_arrived, &QEventLoop::quit);
            deadline.start(120000);
            m_arrived.exec();
        }
        return m_received.size() >= count;
    }

    // Members are destroyed in reverse order, so the window and the client go before the server,
    // and the bus goes last.
    PrivateBus m_bus;
    MsgServerFixture m_server;
    ClientCopy m_client;
    std::unique_ptr<MessageWindow> m_window;
    qint32 m_clientWindow = 0;
    QString m_clientService;
    QString m_objectPath;
    QStringList m_received;
    int m_awaited = 0;
    QEventLoop m_arrived;
};

WMS_TEST_MAIN(TestMsgRelay)
#include "tst_msgrelay.moc"
