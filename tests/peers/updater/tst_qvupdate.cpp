#include "Installation.h"

#include "platform/AnsiCodec.h"
#include "platform/AppDir.h"
#include "support/AppServerFixture.h"
#include "support/ProcessStop.h"
#include "support/SiteFixture.h"
#include "support/SmallDisk.h"
#include "updatefiles/FileVersion.h"
#include "updatefiles/UpdateFiles.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <elf.h>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Builds the line the server prints for a question, to be searched for in its output:
// CheckUpdateStatus, version 1 and answer none give CheckUpdateStatus("1", "0", "0") -> none.
// Blanks and quotes must match the server's line exactly, or the waits time out.
QString question(const QString &method, const QString &version, const QString &answer)
{
    return u"%1(\"%2\", \"0\", \"0\") -> %3"_s.arg(method, version, answer);
}

// What a test does to a release before it is offered.
using Damage = std::function<void(Installation &)>;

// Entered while the program has one thread.
[[maybe_unused]] const bool ownNamespace = SmallDisk::enterOwnNamespace();

} // namespace

Q_DECLARE_METATYPE(Damage)

class TestQvUpdate final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void handOffInstallsTheReleaseAndStartsItsShell();
    void updaterKilledHalfWayLeavesTheOldShell();
    void nothingToInstallStartsTheShellAgain();
    void releaseThatCannotBeInstalled_data();
    void releaseThatCannotBeInstalled();
    void newShellThatCannotStartIsRolledBack();
    void fullDiskKeepsTheOldRelease();
    void replacementCutShortIsUndone();
    void enrolledMachineOverTls_data();
    void enrolledMachineOverTls();

private:
    // An installation at release 1, and its shell as installed.
    bool setUpInstallation(Installation &install, QByteArray &oldShell);
    void offer(const QString &folder);
    void offerNothing() { offer(QString()); }
    // The installation still holds the old release, untouched.
    void expectOldRelease(const Installation &install, const QByteArray &oldShell);
    // Starts the installation's updater and reads its output until text appears.
    static void startUpdaterUntil(const Installation &install, QProcess &updater,
                                  const QString &text);

    AppServerFixture m_server;
    // Holds offers.ini, and the log files of programs whose output is redirected.
    QTemporaryDir m_offersDir;
    // The answer a shell of release 1 gets while nothing is on offer.
    const QString m_nothingWaiting = question(u"CheckUpdateStatus"_s, u"1"_s, u"none"_s);
    int m_askedBefore = 0; // times the server said so before the test
};

// Returns a bool so that the caller's QVERIFY ends the test; a failed QVERIFY in here would leave
// just this function.
bool TestQvUpdate::setUpInstallation(Installation &install, QByteArray &oldShell)
{
    QString why;
    if (!install.setUp(m_server.port(), u"1"_s, &why)) {
        qWarning("%s", qPrintable(why));
        return false;
    }
    oldShell = Installation::read(install.file(u"WmsClient"_s));
    // Counted before the test starts a program, so that a line left by an earlier test can't
    // satisfy its waits.
    m_askedBefore = m_server.output().count(m_nothingWaiting);
    return true;
}

void TestQvUpdate::initTestCase()
{
    QString why;
    QVERIFY2(m_server.start({u"--update-config"_s, m_offersDir.filePath(u"offers.ini"_s)}, &why),
             qPrintable(why));
}

// Runs before each test and each data row, so an offer made by the one before doesn't carry over.
void TestQvUpdate::init()
{
    offerNothing();
}

void TestQvUpdate::offer(const QString &folder)
{
    // Without a folder the section stays empty, which the server answers with "none".
    const QString text =
        folder.isNull() ? u"[*/*]\n"_s
                        : u"[*/*]\nVersion=%1\nFolder=%2\n"_s.arg(Installation::newVersion, folder);
    QVERIFY(Installation::write(m_offersDir.filePath(u"offers.ini"_s), Ansi::encode(text)));
}

void TestQvUpdate::expectOldRelease(const Installation &install, const QByteArray &oldShell)
{
    QCOMPARE(Installation::read(install.file(u"WmsClient"_s)), oldShell);
    // The version inside the program file, which is separate from the release number 1 kept in
    // ZZQv_Update.inf.
    QCOMPARE(FileVersionText(install.file(u"WmsClient"_s)), u"2.7.0.0"_s);
    QVERIFY(!QFile::exists(install.file(u"release.txt"_s)));
    // The number sent with the next question: had it moved on without the files, the server would
    // be told of a release that isn't there.
    QCOMPARE(UpdateFiles::ReadInstalledVersion(install.file(u"ZZQv_Update.inf"_s)), u"1"_s);
}

void TestQvUpdate::startUpdaterUntil(const Installation &install, QProcess &updater,
                                     const QString &text)
{
    install.start(updater, u"QvUpdate"_s);
    QString seen;
    QVERIFY2(Installation::waitFor(updater, text, &seen), qPrintable(seen));
}

void TestQvUpdate::handOffInstallsTheReleaseAndStartsItsShell()
{
    Installation install;
    QByteArray oldShell;
    QVERIFY(setUpInstallation(install, oldShell));
    offer(install.releaseDir());
    const QByteArray dataIni = Installation::read(install.file(u"data.ini"_s));

    QProcess shell;
    // The updater and the new shell write where the first shell did; a file outlives it.
    const QString log = m_offersDir.filePath(u"handoff.log"_s);
    shell.setStandardOutputFile(log);
    install.start(shell, u"WmsClient"_s);
    // The shell asks, hands over and ends on its own.
    QVERIFY(shell.waitForFinished(60000));
    QCOMPARE(shell.exitStatus(), QProcess::NormalExit);
    QCOMPARE(shell.exitCode(), 0);
    QVERIFY(
        m_server.waitForOutput(question(u"CheckUpdateStatus"_s, u"1"_s, Installation::newVersion)));
    QCOMPARE(Installation::read(install.file(u"QvUpdate.ini"_s)),
             Ansi::encode(u"[connect]\nexeName=OrvaltWMS仓库管理系统\n"_s));

    // The updater asks for the release, installs it and starts the new shell, which asks again.
    QVERIFY2(
        m_server.waitForOutput(question(u"GetUpdateRelease"_s, u"1"_s, Installation::newVersion)),
        qPrintable(QString::fromUtf8(Installation::read(log)) + m_server.output()));
    QVERIFY2(m_server.waitForOutput(
                 question(u"CheckUpdateStatus"_s, Installation::newVersion, u"none"_s)),
             qPrintable(m_server.output()));
    QCOMPARE(FileVersionText(install.file(u"WmsClient"_s)), Installation::newVersion);
    QCOMPARE(Installation::read(install.file(u"release.txt"_s)), Ansi::encode(u"新版本说明"_s));
    QCOMPARE(UpdateFiles::ReadInstalledVersion(install.file(u"ZZQv_Update.inf"_s)),
             Installation::newVersion);
    QCOMPARE(Installation::read(install.file(u"data.ini"_s)), dataIni);
    QVERIFY(!QFileInfo::exists(install.file(u".QvUpdate-new"_s)));
    // The new shell has started once: the files it replaced are gone.
    QVERIFY(!QFileInfo::exists(install.file(u".QvUpdate-old"_s)));
    // The new shell waits at its login; the updater has ended.
    QTRY_COMPARE_WITH_TIMEOUT(install.running().size(), 1, 20000);
}

void TestQvUpdate::updaterKilledHalfWayLeavesTheOldShell()
{
    Installation install;
    QByteArray oldShell;
    QVERIFY(setUpInstallation(install, oldShell));

    // An old shell still runs: the updater copies the release beside it, then waits.
    QProcess oldRun;
    install.start(oldRun, u"WmsClient"_s);
    QVERIFY(m_server.waitForOutput(m_nothingWaiting, m_askedBefore + 1));
    offer(install.releaseDir());
    QProcess updater;
    startUpdaterUntil(install, updater, u"正在等待OrvaltWMS仓库管理系统退出"_s);
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(QFile::exists(install.file(u".QvUpdate-new/WmsClient"_s)));
    ::kill(pid_t(updater.processId()), SIGKILL);
    QVERIFY(updater.waitForFinished(10000));
    oldRun.kill();
    QVERIFY(oldRun.waitForFinished(10000));

    expectOldRelease(install, oldShell);
    // The old shell starts again and gets as far as its question.
    offerNothing();
    QProcess again;
    install.start(again, u"WmsClient"_s);
    QVERIFY(m_server.waitForOutput(m_nothingWaiting, m_askedBefore + 2));
    QCOMPARE(again.state(), QProcess::Running);
    stopProcess(again);
}

// init() has already cleared the offer, so the updater started here by hand finds no release. It
// must still end with code 0 and bring the shell up, whose question is the one waited for.
void TestQvUpdate::nothingToInstallStartsTheShellAgain()
{
    Installation install;
    QByteArray oldShell;
    QVERIFY(setUpInstallation(install, oldShell));
    QProcess updater;
    // A file, not a pipe, since the shell started by the updater outlives it.
    updater.setStandardOutputFile(m_offersDir.filePath(u"nothing.log"_s));
    install.start(updater, u"QvUpdate"_s);
    QVERIFY(updater.waitForFinished(30000));
    QCOMPARE(updater.exitCode(), 0);
    QVERIFY(m_server.waitForOutput(m_nothingWaiting, m_askedBefore + 1));
    expectOldRelease(install, oldShell);
}

void TestQvUpdate::releaseThatCannotBeInstalled_data()
{
    QTest::addColumn<QString>("folder"); // relative to the release folder; empty: the release
    QTest::addColumn<Damage>("damage");  // done to the release before it is offered
    QTest::addColumn<QString>("shown");  // %1: the release folder
    const Damage none = [](Installation &) {};
    const auto write = [](const QString &name, QByteArray bytes, bool program) {
        return Damage([=](Installation &install) {
            QVERIFY(Installation::write(install.releaseFile(name), bytes));
            if (program)
                QVERIFY(QFile::setPermissions(install.releaseFile(name),
                                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        });
    };
    QTest::newRow("folder missing") << u"missing"_s << none << u"新版本目录%1不存在！"_s;
    QTest::newRow("nothing but the publisher's data.ini")
        << u"onlyini"_s << Damage([](Installation &install) {
               const QString release = install.releaseFile(u"onlyini"_s);
               QVERIFY(QDir().mkpath(release));
               QVERIFY(Installation::write(release + u"/data.ini"_s, "[connect]\n"));
           }) << u"新版本目录%1中没有文件！"_s;
    QTest::newRow("shell of zeros") << QString() << write(u"WmsClient"_s, QByteArray(4096, 0), true)
                                    << u"新版本的文件WmsClient不是可以运行的程序！"_s;
    QTest::newRow("shell of another version")
        << QString() << Damage([](Installation &install) {
               QFile::remove(install.releaseFile(u"WmsClient"_s));
               QVERIFY(QFile::copy(install.file(u"WmsClient"_s), install.releaseFile(u"WmsClient"_s)));
           }) << u"新版本的WmsClient版本号为“2.7.0.0”，与要安装的版本2.8.0.0不符！"_s;
    QTest::newRow("program of another machine") << QString() << Damage([](Installation &install) {
        QByteArray elf = Installation::read(install.file(u"WmsClient"_s));
        elf[18] = char(uchar(elf[18]) == EM_AARCH64 ? EM_X86_64 : EM_AARCH64); // e_machine
        QVERIFY(Installation::write(install.releaseFile(u"QvMessageClient"_s), elf));
        QVERIFY(QFile::setPermissions(install.releaseFile(u"QvMessageClient"_s),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }) << u"新版本的文件QvMessageClient不是可以运行的程序！"_s;
    QTest::newRow("library the loader refuses")
        << QString() << write(u"WmsStock.so"_s, "\x7f" "ELF but no more", false)
        << u"新版本的库文件WmsStock.so无法加载！"_s;
}

void TestQvUpdate::releaseThatCannotBeInstalled()
{
    QFETCH(QString, folder);
    QFETCH(Damage, damage);
    QFETCH(QString, shown);
    Installation install;
    QByteArray oldShell;
    QVERIFY(setUpInstallation(install, oldShell));
    damage(install);
    const QString release = folder.isEmpty() ? install.releaseDir() : install.releaseFile(folder);
    offer(release);

    QProcess updater;
    // The operator is told, and the old release stays: nothing was replaced.
    startUpdaterUntil(install, updater, shown.arg(release));
    QVERIFY(!QTest::currentTestFailed());
    expectOldRelease(install, oldShell);
    QVERIFY(!QFileInfo::exists(install.file(u".QvUpdate-new"_s)));
    QVERIFY(!QFileInfo::exists(install.file(u".QvUpdate-old"_s)));
    QVERIFY(!QFileInfo::exists(install.file(u"QvMessageClient"_s)));
    stopProcess(updater);
}

// The installation on a small disk without room for the new release: the copy stops with
// the system's reason, the old release stays, and nothing is left staged.
void TestQvUpdate::fullDiskKeepsTheOldRelease()
{
    SKIP_WITHOUT_SMALL_DISK();
    Installation install;
    SmallDiskMount disk(install.dir(), 128 << 20);
    QVERIFY2(disk.mounted(), qPrintable(disk.why()));
    QByteArray oldShell;
    QVERIFY(setUpInstallation(install, oldShell));
    offer(install.releaseDir());
    // Room for less than the new shell alone.
    QVERIFY2(disk.fillLeaving(oldShell.size() / 2), qPrintable(disk.why()));

    QProcess updater;
    install.start(updater, u"QvUpdate"_s);
    QString seen;
    QVERIFY2(Installation::waitFor(updater, u"：磁盘空间不足\n"_s, &seen), qPrintable(seen));
    const QRegularExpression shown(u"QvUpdate: 无法写入文件“%1/\\.QvUpdate-new/[^”/]+”：磁盘空间不足\n"_s.arg(
        QRegularExpression::escape(install.dir())));
    QVERIFY2(shown.match(seen).hasMatch(), qPrintable(seen));
    // The operator is told in a box as well, and the old release stays: nothing was replaced.
    expectOldRelease(install, oldShell);
    QVERIFY(!QFileInfo::exists(install.file(u".QvUpdate-new"_s)));
    QVERIFY(!QFileInfo::exists(install.file(u".QvUpdate-old"_s)));
    QVERIFY(!QFileInfo::exists(install.file(u"QvMessageClient"_s)));
    stopProcess(updater);
    install.endAll(); // before the disk goes
}

// A new shell that ends before it has started once: the old release and its version come
// back, and the updater says so instead of starting anything.
void TestQvUpdate::newShellThatCannotStartIsRolledBack()
{
    Installation install;
    QByteArray oldShell;
    QVERIFY(setUpInstallation(install, oldShell));
    QString why;
    QFile::remove(install.releaseFile(u"WmsClient"_s));
    QVERIFY2(install.stampNewVersion(QStringLiteral(WMS_BIN_DIR "/tst-shell-that-fails"),
                                     install.releaseFile(u"WmsClient"_s), &why),
             qPrintable(why));
    offer(install.releaseDir());

    QProcess updater;
    startUpdaterUntil(install, updater, u"新版本2.8.0.0无法启动，已恢复原来的版本。"_s);
    QVERIFY(!QTest::currentTestFailed());
    expectOldRelease(install, oldShell);
    QVERIFY(!QFileInfo::exists(install.file(u".QvUpdate-old"_s)));
    QVERIFY(!QFileInfo::exists(install.file(u".QvUpdate-new"_s)));
    stopProcess(updater);
}

// An updater killed while it moved the files in: release.txt is in, WmsClient still staged.
// A shell started meanwhile keeps the old files; the next updater puts them back.
void TestQvUpdate::replacementCutShortIsUndone()
{
    Installation install;
    QByteArray oldShell;
    QVERIFY(setUpInstallation(install, oldShell));
    const QString previous = install.file(u".QvUpdate-old"_s);
    const QString staged = install.file(u".QvUpdate-new"_s);
    QVERIFY(QDir().mkpath(previous) && QDir().mkpath(staged));
    QVERIFY(Installation::write(previous + u"/.installed"_s, "release.txt\nWmsClient"));
    QVERIFY(QFile::copy(install.releaseFile(u"release.txt"_s), install.file(u"release.txt"_s)));
    QVERIFY(QFile::copy(install.releaseFile(u"WmsClient"_s), staged + u"/WmsClient"_s));

    AppDir::setOverride(install.dir()); // as a shell of this folder does at its start
    UpdateFiles::ForgetPreviousRelease();
    AppDir::setOverride(QString());
    QVERIFY(QFileInfo::exists(previous));

    QProcess updater;
    startUpdaterUntil(install, updater, u"上次中断的更新已撤销，已恢复原来的版本。"_s);
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(updater.waitForFinished(30000));
    QCOMPARE(updater.exitCode(), 0);
    expectOldRelease(install, oldShell);
    QVERIFY(!QFileInfo::exists(previous));
}

QTEST_MAIN(TestQvUpdate)
// The updater reaches the server as the shell does: over TLS with the machine's files beside
// Data.dat, and told why when the machine is refused. A release never brings those files.
void TestQvUpdate::enrolledMachineOverTls_data()
{
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("plugin"); // what lies beside the programs as wms-tls.so
    QTest::addColumn<QString>("shown");  // empty: served
    const QString noPlugin = u"无法加载加密连接组件“wms-tls.so”或它所需的OpenSSL库，无法连接服务器！"_s;
    QTest::newRow("enrolled") << u"till1"_s << u"built"_s << QString();
    QTest::newRow("not enrolled") << QString() << u"built"_s << u"本机尚未登记，无法连接服务器！"_s;
    QTest::newRow("revoked") << u"gone"_s << u"built"_s << u"本机证书已被吊销，无法连接服务器！"_s;
    QTest::newRow("no TLS plug-in") << u"till1"_s << u"none"_s << noPlugin;
    QTest::newRow("TLS plug-in cut short") << u"till1"_s << u"cut short"_s << noPlugin;
}

void TestQvUpdate::enrolledMachineOverTls()
{
    QFETCH(QString, machine);
    QFETCH(QString, plugin);
    QFETCH(QString, shown);
    SiteFixture site;
    QString why;
    QVERIFY2(site.make({u"till1"_s, u"gone"_s}, &why) && site.revoke(u"gone"_s, &why), qPrintable(why));
    AppServerFixture server;
    QVERIFY2(server.start(site.serverOptions() + QStringList{u"--update-config"_s, m_offersDir.filePath(u"offers.ini"_s)},
                          &why),
             qPrintable(why));
    Installation install;
    QVERIFY2(install.setUp(server.port(), u"1"_s, &why), qPrintable(why));
    if (machine.isEmpty())
        QVERIFY(QFile::copy(site.file(u"ca.pem"_s), install.file(u"site-ca.pem"_s)));
    else
        QVERIFY(site.installMachine(machine, install.dir()));
    const QByteArray key = Installation::read(install.file(u"machine.key"_s));
    QVERIFY(Installation::write(install.releaseFile(u"machine.key"_s), "not this machine's key"));
    if (plugin == u"none"_s)
        QVERIFY(QFile::remove(install.file(u"wms-tls.so"_s)));
    else if (plugin == u"cut short"_s)
        QVERIFY(Installation::write(install.file(u"wms-tls.so"_s), "\x7f" "ELF\2\1\1"));

    QProcess updater;
    if (!shown.isEmpty()) {
        install.start(updater, u"QvUpdate"_s);
        QString seen;
        QVERIFY2(Installation::waitFor(updater, shown, &seen), qPrintable(seen));
        QVERIFY2(seen.contains(u"更新服务器连接失败！请检查Data.ini配置或网络设置！"_s), qPrintable(seen));
        QVERIFY(!server.output().contains(u"GetUpdateRelease("_s));
        // The updater waits at its error box; it loaded OpenSSL only where its plug-in did.
        QCOMPARE(updater.state(), QProcess::Running);
        QFile maps(u"/proc/%1/maps"_s.arg(updater.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QCOMPARE(maps.readAll().contains("/libssl.so"), plugin == u"built"_s);
        stopProcess(updater);
        return;
    }
    offer(install.releaseDir());
    install.start(updater, u"QvUpdate"_s);
    QVERIFY2(server.waitForOutput(question(u"GetUpdateRelease"_s, u"1"_s, Installation::newVersion)),
             qPrintable(server.output()));
    // The new shell, started by the updater, asks over TLS as well.
    QVERIFY2(server.waitForOutput(question(u"CheckUpdateStatus"_s, Installation::newVersion, u"none"_s)),
             qPrintable(server.output()));
    QCOMPARE(Installation::read(install.file(u"machine.key"_s)), key);
    install.endAll();
    stopProcess(updater);
}

#include "tst_qvupdate.moc"
