// The system services under the message client: one instance per session, the process
// list, and the autostart entry.
#include "platform/system/Autostart.h"
#include "platform/system/ProcessList.h"
#include "platform/system/SingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

class TestSystemServices final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Lock paths are built from this variable, so pointing it at the temporary folder keeps
        // the tests' locks apart from those of the real session.
        qputenv("XDG_RUNTIME_DIR", m_dir.path().toUtf8());
    }

    void oneInstanceAtATime()
    {
        const QString name = u"tst-instance.exe"_s;
        QCOMPARE(SingleInstance::lockFilePathFor(name), m_dir.filePath(u"tst-instance.exe.lock"_s));
        {
            // Two objects in the same process must exclude each other too. The block ends before
            // flock starts, because a lock still held by first would keep flock waiting.
            SingleInstance first(name);
            QVERIFY(first.tryAcquire());
            SingleInstance second(name);
            QVERIFY(!second.tryAcquire());
        }
        // Held by another process, and released by the kernel when that process ends.
        QProcess holder;
        // flock takes the lock and then runs cat, which waits on its standard input. The lock
        // therefore stays held until the test closes that input.
        holder.start(u"flock"_s, {SingleInstance::lockFilePathFor(name), u"cat"_s});
        QVERIFY(holder.waitForStarted());
        SingleInstance third(name);
        // waitForStarted says that flock runs, not that it has the lock yet, hence the retries.
        // Each try uses a temporary that is gone at the end of the expression, so a lock won too
        // early is given back and flock can still get it.
        QTRY_VERIFY(!SingleInstance(name).tryAcquire());
        // End of input makes cat exit, and the lock goes with the process.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished());
        QVERIFY(third.tryAcquire());
    }

    void lockWithoutRuntimeFolder()
    {
        qputenv("XDG_RUNTIME_DIR", "");
        const QString path = SingleInstance::lockFilePathFor(u"x.exe"_s);
        // Restored before the check, since a failing QVERIFY returns at once and would leave the
        // changed variable to the later tests.
        qputenv("XDG_RUNTIME_DIR", m_dir.path().toUtf8());
        // The user id keeps users apart in a shared folder: for id 1000 the name ends in
        // /x.exe-1000.lock.
        QVERIFY(path.endsWith(u"/x.exe-%1.lock"_s.arg(::getuid())));
    }

    void findsRunningProcesses_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::newRow("file name") << u"sleep"_s << true;
        QTest::newRow("any letter case") << u"SLEEP"_s << true;
        QTest::newRow("full path") << u"/usr/bin/sleep"_s << true;
        QTest::newRow("no such program") << u"no-such-program-4711"_s << false;
    }

    void findsRunningProcesses()
    {
        QFETCH(QString, name);
        QFETCH(bool, found);
        QProcess sleeper;
        sleeper.start(u"/usr/bin/sleep"_s, {u"600"_s});
        QVERIFY(sleeper.waitForStarted());
        QCOMPARE(ProcessList::IsProcessRunning(name), found);
        bool listed = false;
        // The name check above could be met by some other sleep on the machine; the pid ties the
        // listing to this child.
        for (const auto &p : ProcessList::snapshot())
            listed = listed || (p.pid == sleeper.processId() && p.name == u"sleep"_s);
        QVERIFY(listed);
        sleeper.kill();
        sleeper.waitForFinished();
    }

    void autostartEntries_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << u"/opt/wms/QvMessageClient"_s << u"/opt/wms/QvMessageClient"_s;
        QTest::newRow("blank") << u"/opt/my wms/QvMessageClient"_s
                               << u"\"/opt/my wms/QvMessageClient\""_s;
        // Two layers of escaping: the quoted Exec argument needs \$ and \", and the entry's string
        // value doubles each of those backslashes. The file thus holds a\\$b\\"c for a$b"c.
        QTest::newRow("dollar and quote")
            << u"/opt/a$b\"c/QvMessageClient"_s << u"\"/opt/a\\\\$b\\\\\"c/QvMessageClient\""_s;
        // A single % starts a field code in Exec, so a literal one is doubled.
        QTest::newRow("percent") << u"/opt/100%/QvMessageClient"_s
                                 << u"/opt/100%%/QvMessageClient"_s;
        QTest::newRow("chinese") << u"/opt/仓库/QvMessageClient"_s
                                 << u"/opt/仓库/QvMessageClient"_s;
    }

    void autostartEntries()
    {
        QFETCH(QString, executable);
        QFETCH(QString, exec);
        // Of the two folders listed, the first is used. It does not exist before the first row, so
        // install has to create it.
        qputenv("XDG_CONFIG_DIRS", (m_dir.path() + u"/xdg:/etc/xdg"_s).toUtf8());
        QCOMPARE(Autostart::folder(), m_dir.path() + u"/xdg/autostart"_s);
        QVERIFY(Autostart::install(u"QvMessageClient"_s, u"Orvalt消息服务客户端程序"_s, executable));
        QFile file(Autostart::entryPath(u"QvMessageClient"_s));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // The newlines on both sides make this match the whole line, not a longer value that
        // merely contains exec.
        QVERIFY(text.contains(u"\nExec="_s + exec + u'\n'));
        QVERIFY(text.contains(u"\nName=Orvalt消息服务客户端程序\n"_s));
        QProcess validate;
        // Merged, so that readAll below sees complaints from either stream.
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(u"desktop-file-validate"_s, {file.fileName()});
        QVERIFY(validate.waitForFinished(30000));
        QVERIFY2(validate.exitCode() == 0 && validate.readAll().isEmpty(),
                 "desktop-file-validate complained");
    }

    void autostartDefaultsAndFailures()
    {
        qputenv("XDG_CONFIG_DIRS", "");
        QCOMPARE(Autostart::folder(), u"/etc/xdg/autostart"_s);
        const QString blocker = m_dir.filePath(u"file"_s);
        QFile(blocker).open(QIODevice::WriteOnly);
        // A regular file stands where a folder is needed, so no autostart folder can be created
        // below it, whatever rights the test runs with.
        qputenv("XDG_CONFIG_DIRS", blocker.toUtf8());
        QVERIFY(!Autostart::install(u"QvMessageClient"_s, u"标题"_s, u"/opt/wms/QvMessageClient"_s));
        qputenv("XDG_CONFIG_DIRS", m_dir.path().toUtf8());
        // A line break would end the Exec or Name line and start another one in the entry, so
        // install refuses it in the path as well as in the title.
        QVERIFY(!Autostart::install(u"QvMessageClient"_s, u"标题"_s, u"/opt/wms\n/QvMessageClient"_s));
        QVERIFY(!Autostart::install(u"QvMessageClient"_s, u"标\n题"_s, u"/opt/wms/QvMessageClient"_s));
        // The folder is now directly under m_dir, not under m_dir/xdg, so entries left by the
        // earlier rows cannot disturb this check.
        QVERIFY(!QFile::exists(Autostart::entryPath(u"QvMessageClient"_s)));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestSystemServices)
#include "tst_systemservices.moc"
