// Every program answers --help with its usage (exit 0) and a command line it cannot use with
// the usage on stderr (exit 2).
#include "support/ProcessStop.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Each row starts one built program as a separate process and checks its exit code and both output
// streams.
class TestCommandLines final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answers_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stderrHas"); // empty: nothing on stderr

        const QStringList help{u"--help"_s};
        const QString usage = u"usage: "_s;
        // All programs share one expectation for --help: exit code 0, the usage on stdout and
        // nothing on stderr.
        for (const QString &program :
             {u"WmsClient"_s, u"QvMessageClient"_s, u"wms-appserver"_s, u"wms-accountset"_s,
              u"wms-msgserver"_s, u"wms-msgsend"_s, u"wms-bench"_s})
            QTest::addRow("%s --help", qPrintable(program)) << program << help << 0 << QString();

        QTest::newRow("WmsClient argument")
            << u"WmsClient"_s << QStringList{u"--nosuch"_s} << 2 << usage;
        QTest::newRow("QvMessageClient argument")
            << u"QvMessageClient"_s << QStringList{u"nosuch"_s} << 2 << usage;
        QTest::newRow("QvMessageClient switch")
            << u"QvMessageClient"_s << QStringList{u"-Hide"_s} << 2 << usage;
        // Some programs print "usage: " and others "Usage: ". The stderr check minds letter case,
        // so each row names the exact form, while the --help check accepts both.
        QTest::newRow("wms-appserver option")
            << u"wms-appserver"_s << QStringList{u"--nosuch"_s} << 2 << u"Usage: "_s;
        QTest::newRow("wms-accountset command")
            << u"wms-accountset"_s << QStringList{u"frob"_s} << 2 << u"Usage: "_s;
        // The command line itself is usable here and only the file is absent, hence exit code 1
        // and a message about the file instead of the usage.
        QTest::newRow("wms-accountset missing file")
            << u"wms-accountset"_s
            << QStringList{u"--file"_s, u"/missing/dir/Data.dat"_s, u"list"_s} << 1
            << u"does not exist"_s;
        QTest::newRow("wms-msgserver option")
            << u"wms-msgserver"_s << QStringList{u"--nosuch"_s} << 2 << u"Usage: "_s;
        QTest::newRow("wms-msgserver operand")
            << u"wms-msgserver"_s << QStringList{u"extra"_s} << 2 << u"Usage: "_s;
        QTest::newRow("wms-msgsend nothing") << u"wms-msgsend"_s << QStringList{} << 2 << usage;
        QTest::newRow("wms-bench unknown name")
            << u"wms-bench"_s << QStringList{u"nosuch"_s} << 2 << usage;
    }

    void answers()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, stderrHas);
        QTemporaryDir runtime;
        QProcess process;
        endWithParent(process);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Each row gets an empty runtime folder of its own, so sockets or locks of the user's
        // session, or of an earlier row, cannot change the answer.
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(WMS_BIN_DIR "/") + program, args);
        // A server that ignored the bad argument and began its work would not end by itself, and
        // fails here after 30 seconds.
        QVERIFY(process.waitForFinished(30000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        if (exitCode == 0) {
            QVERIFY2(out.contains(u"usage: "_s, Qt::CaseInsensitive), qPrintable(out));
            QVERIFY2(err.isEmpty(), qPrintable(err));
        } else {
            // An empty expected text would match any output, so the rows that expect a failure all
            // name one.
            QVERIFY2(err.contains(stderrHas), qPrintable(err));
            // The work itself never started.
            QVERIFY2(!out.contains(u"listening"_s) && !out.contains(u"targets"_s), qPrintable(out));
        }
    }
};

QTEST_GUILESS_MAIN(TestCommandLines)
#include "tst_commandlines.moc"
