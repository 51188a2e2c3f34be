/*
 * Checks the idle time twice: as plain arithmetic on two given tick counts, and on the live system
 * source with a real window and a key press. The last test covers the exchange of the current
 * source, which is shared by the whole process and so has to be put back before the test ends.
 */
#include "platform/idle/IdleSource.h"
#include "platform/idle/SystemIdleSource.h"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>

// The idle computation, and the system idle source as the offscreen platform has it: no
// X11, so the last input is the last keyboard or mouse event our own windows saw.
class TestIdleSource : public QObject {
    Q_OBJECT

    struct Fixed final : IdleSource {
        quint32 tick = 0;
        quint32 last = 0;
        quint32 tickCount() const override { return tick; }
        quint32 lastInputTick() const override { return last; }
        bool applicationActive() const override { return false; }
    };

private Q_SLOTS:
    void idleTimeNeverUnderflows_data()
    {
        QTest::addColumn<quint32>("tick");
        QTest::addColumn<quint32>("last");
        QTest::addColumn<quint32>("idle");
        QTest::newRow("plain") << 100000u << 40000u << 60000u;
        QTest::newRow("just now") << 5000u << 5000u << 0u;
        // 5000 - 5001 wraps to 0xFFFFFFFF in 32 bits; taken as it stands that would be some 49
        // days of idle time, so it has to come out as 0.
        QTest::newRow("input read after the clock") << 5000u << 5001u << 0u;
        QTest::newRow("input well after the clock") << 5000u << 6000u << 0u;
        // The wrapped subtraction is right here: 20 - 0xFFFFFFF0 = 36.
        QTest::newRow("clock wrapped since the input") << 20u << 0xFFFFFFF0u << 36u;
        QTest::newRow("input wrapped after the clock") << 0xFFFFFFFFu << 2u << 0u;
    }

    void idleTimeNeverUnderflows()
    {
        QFETCH(quint32, tick);
        QFETCH(quint32, last);
        QFETCH(quint32, idle);
        Fixed source;
        source.tick = tick;
        source.last = last;
        QCOMPARE(source.idleMs(), idle);
    }

    void lastInputFollowsOurEvents()
    {
        SystemIdleSource source;
        QVERIFY(!source.seesDesktopInput());
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Idle time grows while nothing happens, and drops on our own input.
        QTRY_VERIFY(source.idleMs() >= 200);
        QTest::keyClick(&window, Qt::Key_A);
        QVERIFY(source.idleMs() < 200);
        QVERIFY(source.tickCount() - source.lastInputTick() < 200u);
    }

    void anInstalledSourceReplacesTheSystemOne()
    {
        Fixed fixed;
        fixed.tick = 42;
        IdleSource::setCurrent(&fixed);
        QCOMPARE(IdleSource::current().tickCount(), 42u);
        // Null brings the system source back. It must happen before fixed goes out of scope, as
        // the pointer to it was handed over.
        IdleSource::setCurrent(nullptr);
        QVERIFY(&IdleSource::current() != &fixed);
        QVERIFY(monotonicTickCount() - IdleSource::current().tickCount() < 1000u);
    }
};

QTEST_MAIN(TestIdleSource)
#include "tst_idlesource.moc"
