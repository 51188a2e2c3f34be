// The system idle source on a real X server, with input injected through XTest (xdotool):
// the desktop's idle time as the server counts it.
#include "platform/idle/SystemIdleSource.h"
#include "support/ProcessStop.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QWidget>

class TestX11Idle : public QObject {
    Q_OBJECT

    // Runs xdotool on our X server; the display comes from the environment.
    static bool xdotool(QProcess &process, const QStringList &args)
    {
        process.start(QStringLiteral("xdotool"), args);
        return process.waitForStarted(10000);
    }

private Q_SLOTS:
    void injectedInputResetsTheIdleTime()
    {
        SystemIdleSource source;
        QVERIFY(source.seesDesktopInput());
        QTRY_VERIFY_WITH_TIMEOUT(source.idleMs() >= 500, 10000);
        QProcess move;
        QVERIFY(xdotool(move, {QStringLiteral("mousemove_relative"), QStringLiteral("5"), QStringLiteral("5")}));
        QVERIFY(move.waitForFinished(10000));
        QCOMPARE(move.exitCode(), 0);
        QVERIFY2(source.idleMs() < 500, qPrintable(QString::number(source.idleMs())));
    }

    void continuousInputNeverReadsAsIdle()
    {
        SystemIdleSource source;
        QProcess keys;
        // A key that types nothing, about once a millisecond, for three seconds (for
        // WMS_IDLE_SOAK_SECONDS when set: scripts/idle-soak.sh runs five minutes of it).
        const int set = qEnvironmentVariableIntValue("WMS_IDLE_SOAK_SECONDS");
        const qint64 durationMs = (set > 0 ? set : 3) * 1000LL;
        QVERIFY(xdotool(keys, {QStringLiteral("key"), QStringLiteral("--repeat"),
                               QString::number(durationMs * 2), QStringLiteral("--delay"),
                               QStringLiteral("1"), QStringLiteral("shift")}));
        QTRY_VERIFY(source.idleMs() < 100);
        QElapsedTimer clock;
        clock.start();
        int samples = 0;
        quint32 worst = 0;
        while (keys.state() == QProcess::Running && !clock.hasExpired(durationMs)) {
            worst = qMax(worst, source.idleMs());
            ++samples;
            keys.waitForFinished(0);
        }
        // Still typing when the time is up: the input never stopped.
        QCOMPARE(keys.state(), QProcess::Running);
        stopProcess(keys);
        QVERIFY2(samples >= 1000, qPrintable(QString::number(samples)));
        // One second of idle time is what the idle timer counts; input every millisecond
        // must never add up to it.
        QVERIFY2(worst < 1000, qPrintable(QString::number(worst)));
    }

    // Our window taking and losing the X input focus.
    void activeFollowsTheFocus()
    {
        SystemIdleSource source;
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!source.applicationActive());
        window.activateWindow();
        QTRY_VERIFY(source.applicationActive());
        window.hide();
        QTRY_VERIFY(!source.applicationActive());
    }
};

WMS_TEST_MAIN_X11(TestX11Idle)
#include "tst_x11idle.moc"
