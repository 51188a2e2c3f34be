// The system idle source on a real X server, with input injected through XTest (xdotool):
// the desktop's idle time as the server counts it.
#include "platform/idle/SystemIdleSource.h"
#include "support/TestMain.h"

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
        // A key that types nothing, about once a millisecond for a few seconds.
        QVERIFY(xdotool(keys, {QStringLiteral("key"), QStringLiteral("--repeat"), QStringLiteral("3000"),
                               QStringLiteral("--delay"), QStringLiteral("1"), QStringLiteral("shift")}));
        QTRY_VERIFY(source.idleMs() < 100);
        int samples = 0;
        quint32 worst = 0;
        while (keys.state() == QProcess::Running && samples < 200000) {
            worst = qMax(worst, source.idleMs());
            ++samples;
            keys.waitForFinished(0);
        }
        keys.waitForFinished(30000);
        QCOMPARE(keys.exitCode(), 0);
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
