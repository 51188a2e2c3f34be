// Window handles and window messages between processes, on a private session bus.
#include "fixtures/PrivateBus.h"
#include "fixtures/TestWindowProcess.h"
#include "platform/winmsg/MessageWindow.h"
#include "platform/winmsg/SendMessage.h"
#include "platform/winmsg/WindowNames.h"
#include "support/TestMain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

using namespace Qt::StringLiterals;

// The bus started in initTestCase() serves all the tests. If it does not start, Qt Test skips
// them, so no test sends over some other bus.
class TestWinMsg final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        QVERIFY2(m_bus.start(&why), qPrintable(why));
    }

    void handlesAreUniqueAndOwnTheirName()
    {
        auto first = std::make_unique<MessageWindow>(nullptr);
        MessageWindow second(nullptr);
        const qint32 h = first->handle();
        QVERIFY(h > 0);
        // The process id sits above the low 8 bits, and the low byte tells the windows of one
        // process apart. With pid 5000 and low byte 3 the handle is 5000 * 256 + 3 = 1280003, and
        // 1280003 >> 8 gives 5000 again.
        QCOMPARE(qint64(h >> 8), QCoreApplication::applicationPid());
        QVERIFY(second.handle() != h);
        QVERIFY(first->isPublished());
        QCOMPARE(PrivateBus::ownerPid(WinMsg::busNameFor(h)), QCoreApplication::applicationPid());
        first.reset();
        // The bus learns of the released name in its own time, so this polls. An owner pid of 0
        // stands for a name nobody owns.
        QTRY_COMPARE(PrivateBus::ownerPid(WinMsg::busNameFor(h)), qint64(0));
        QVERIFY(!WinMsg::SendMessage(h, 1, 0, 0));
    }

    void sendWaitsForTheHandlerInThisProcess()
    {
        QStringList calls;
        // The handler captures calls by reference, so the list is declared first and outlives the
        // window.
        MessageWindow window([&](quint32 msg, qint64 w, qint64 l) {
            calls << u"%1 %2 %3"_s.arg(msg).arg(w).arg(l);
            return w * l;
        });
        qint64 result = 0;
        // 0x1789 is 6025 in decimal, which is how the handler's record shows it. The handler
        // multiplies, so 6 and -7 must come back as -42 with the sign kept.
        QVERIFY(WinMsg::SendMessage(window.handle(), 0x1789, 6, -7, &result));
        QCOMPARE(result, qint64(-42));
        QCOMPARE(calls, QStringList{u"6025 6 -7"_s});
    }

    void sendToAnotherProcess()
    {
        TestWindowProcess helper;
        QVERIFY(helper.start(2));
        const qint32 a = helper.handles().at(0);
        const qint32 b = helper.handles().at(1);
        QCOMPARE(qint64(a >> 8), helper.pid());
        qint64 result = 0;
        // The second window is addressed first, so a message delivered to the wrong window shows
        // in the helper's record. The expected answers are sums: 1 + 7025 = 7026, and below -3 +
        // 2147483647 = 2147483644.
        QVERIFY(WinMsg::SendMessage(b, 0x1789, 1, 7025, &result));
        QCOMPARE(result, qint64(7026));
        QVERIFY(WinMsg::SendMessage(a, 0x1788, -3, 2147483647, &result));
        QCOMPARE(result, qint64(2147483644));
        // Each call returned after the handler ran on the helper's main thread.
        QTRY_COMPARE(helper.messages(), (QStringList{u"msg %1 6025 1 7025 main"_s.arg(b),
                                                     u"msg %1 6024 -3 2147483647 main"_s.arg(a)}));
    }

    void anotherProcessSendsToUs()
    {
        QStringList calls;
        MessageWindow window([&](quint32 msg, qint64 w, qint64 l) {
            calls << u"%1 %2 %3"_s.arg(msg).arg(w).arg(l);
            return qint64(99);
        });
        TestWindowProcess helper;
        QVERIFY(helper.start(1));
        QCOMPARE(helper.send(window.handle(), 6024, 0, -5), u"sent 99"_s);
        // No polling is needed: the helper could report 99 only after the handler here had run and
        // returned it.
        QCOMPARE(calls, QStringList{u"6024 0 -5"_s});
    }

    void deadWindowsFailQuietly_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("process ended") << 0;
        QTest::newRow("never existed") << 1;
        QTest::newRow("zero") << 2;
        QTest::newRow("negative") << 3;
    }

    void deadWindowsFailQuietly()
    {
        QFETCH(int, kind);
        qint32 handle = 0;
        if (kind == 0) {
            TestWindowProcess helper;
            QVERIFY(helper.start(1));
            handle = helper.handles().first();
            helper.kill();
            // Sending before the bus has dropped the dead process's name would test a different
            // case, a window that dies during the call.
            QTRY_COMPARE(PrivateBus::ownerPid(WinMsg::busNameFor(handle)), qint64(0));
        } else if (kind == 1) {
            handle = (1 << 8) | 255; // no process of ours is init
        } else {
            // Shifted right by 8, -256 gives -1, which is no process id.
            handle = kind == 2 ? 0 : -256;
        }
        const int timeout = 60000;
        QElapsedTimer clock;
        clock.start();
        // The odd starting value shows that a failed send leaves the caller's result alone.
        qint64 result = 123;
        QVERIFY(!WinMsg::SendMessage(handle, 6025, 1, 1, &result, timeout));
        QCOMPARE(result, qint64(123));
        // Refused at once, not after waiting for an answer.
        QVERIFY(clock.elapsed() < timeout / 2);
    }

private:
    PrivateBus m_bus;
};

WMS_TEST_MAIN(TestWinMsg)
#include "tst_winmsg.moc"
