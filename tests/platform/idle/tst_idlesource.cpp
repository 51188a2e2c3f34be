#include "platform/idle/IdleSource.h"
#include "platform/idle/SystemIdleSource.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

// The system idle source as the offscreen platform has it: no X11, so the last input is the
// last keyboard or mouse event our own windows saw.
class TestIdleSource : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lastInputFollowsOurEvents()
    {
        SystemIdleSource source;
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const quint32 before = source.lastInputTick();
        // Wait on the clock itself: the input below must land on a later millisecond.
        QTRY_VERIFY(source.tickCount() - before >= 5);
        const quint32 now = source.tickCount();
        QTest::keyClick(&window, Qt::Key_A);
        QVERIFY(source.lastInputTick() - now < 1000u);
        QVERIFY(source.lastInputTick() != before);
        QVERIFY(source.tickCount() - source.lastInputTick() < 1000u);
    }

    void activeFollowsTheApplicationState()
    {
        SystemIdleSource source;
        QCOMPARE(source.applicationActive(),
                 QGuiApplication::applicationState() == Qt::ApplicationActive);
    }

    void anInstalledSourceReplacesTheSystemOne()
    {
        struct Fixed final : IdleSource {
            quint32 tickCount() const override { return 42; }
            quint32 lastInputTick() const override { return 7; }
            bool applicationActive() const override { return false; }
        } fixed;
        IdleSource::setCurrent(&fixed);
        QCOMPARE(IdleSource::current().tickCount(), 42u);
        IdleSource::setCurrent(nullptr);
        QVERIFY(&IdleSource::current() != &fixed);
        QVERIFY(monotonicTickCount() - IdleSource::current().tickCount() < 1000u);
    }
};

QTEST_MAIN(TestIdleSource)
#include "tst_idlesource.moc"
