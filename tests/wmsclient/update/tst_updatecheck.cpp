#include "platform/AnsiCodec.h"
#include "rpc/ScriptedPeer.h"
#include "support/AppServerFixture.h"
#include "support/DialogRecorder.h"
#include "support/ShellFixture.h"
#include "support/SmallDisk.h"
#include "support/TestMain.h"
#include "updatefiles/UpdateFiles.h"
#include "wmsclient/cachewindows/LoaderStep.h"
#include "wmsclient/dialogs/LoginUnit.h"
#include "wmsclient/serverlink/WMSDMServer.h"
#include "wmsclient/startup/StartupSequence.h"
#include "wmsclient/update/UpdateCheck.h"

#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString kConfigError = u"更新配置错误，请重新配置！"_s;
// Only the beginning of the dialog's text. The reason follows without a separator, so the tests
// compare with startsWith.
const QString kConnectError = u"更新服务器连接失败！请检查Data.ini配置或网络设置！"_s;
const QString kUpdaterError =
    u"无法启动更新程序QvUpdate，请检查程序目录中的QvUpdate！本程序将退出。"_s;

enum class Updater { Script, Missing, NotExecutable };

// The file is closed when the function returns, so its content is on hand for a form built right
// afterwards.
bool writeGbk(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(Ansi::encode(text)) >= 0;
}

// A missing file and an empty one both give an empty array. outcomes() uses this to expect that no
// QvUpdate.ini was written.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A port on 127.0.0.1 where nothing listens.
int closedPort()
{
    // Port 0 lets the system choose a free port. The probe closes when the function returns, after
    // its number has been read, so a later connection finds no listener there.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The updater stand-in records how it was started: its own path, its argument count, its
// working folder.
void installUpdater(const ShellFixture &shell, Updater kind)
{
    if (kind == Updater::Missing)
        return;
    const QString path = shell.filePath(u"QvUpdate"_s);
    // The script writes one line, such as /dir/QvUpdate|0|/dir for a start without arguments in
    // the program folder. It finds the place for started.txt from its own path, so a wrong working
    // folder still leaves a file that shows the mistake.
    QVERIFY(writeGbk(path,
                     u"#!/bin/sh\necho \"$0|$#|$(pwd)\" > \"$(dirname \"$0\")/started.txt\"\n"_s));
    QFile::Permissions rw = QFile::ReadOwner | QFile::WriteOwner;
    // Without the execute permission the file is there but cannot be started, which is a different
    // case from a missing file.
    QVERIFY(QFile::setPermissions(path, kind == Updater::Script ? rw | QFile::ExeOwner : rw));
}

} // namespace

class TestUpdateCheck final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void outcomes_data();
    void outcomes();
    void answerThatIsNotABoolean_data();
    void answerThatIsNotABoolean();
    void handOffEndsTheStartBeforeTheLoader();
    void longVersionLeavesTheLoginAsItWas();
    void fullProgramFolderIsSaidAndSkipsTheCheck();
    void configDefaults();
    void versionLabelOfTheShell();

private:
    QString offersPath() const { return m_offersDir.filePath(u"offers.ini"_s); }
    AppServerFixture m_server;
    QTemporaryDir m_offersDir;
};

void TestUpdateCheck::initTestCase()
{
    QString why;
    // The server is given the path before offers.ini exists. Tests rewrite or remove the file
    // while the server runs, so an answer follows the file's content at the time of the question.
    QVERIFY2(m_server.start({u"--update-config"_s, offersPath()}, &why), qPrintable(why));
}

void TestUpdateCheck::outcomes_data()
{
    QTest::addColumn<QString>("dataIni");    // null: no data.ini; %PORT%, %CLOSED% replaced
    QTest::addColumn<QString>("versionInf"); // null: no ZZQv_Update.inf
    QTest::addColumn<QString>("offers");     // null: the server cannot read its offers
    QTest::addColumn<int>("updater");
    QTest::addColumn<QString>("dialog"); // what the operator is shown, as a prefix
    QTest::addColumn<QString>("asked");  // the question the server logs; empty: none
    QTest::addColumn<bool>("handOff");

    const QString atServer = u"[connect]\nport=%PORT%\n"_s;
    const QString anyRelease = u"[*/*]\nVersion=2.8.0.0\n"_s;
    const int script = int(Updater::Script);
    // Builds the server's log line from version, customer, kind and answer, for example
    // CheckUpdateStatus("0", "0", "0") -> none.
    const auto asked = [](const QString &v, const QString &c, const QString &k, const QString &a) {
        return u"CheckUpdateStatus(\"%1\", \"%2\", \"%3\") -> %4"_s.arg(v, c, k, a);
    };

    QTest::newRow("no data.ini") << QString() << QString() << anyRelease << script << kConfigError
                                 << QString() << false;
    // The text is empty but not null, so a data.ini without content is written and the defaults
    // apply. The row needs port 211 of the test machine to be unused.
    QTest::newRow("empty data.ini: 127.0.0.1:211")
        << u""_s << QString() << anyRelease << script
        << kConnectError + u"无法连接到127.0.0.1:211"_s << QString() << false;
    QTest::newRow("nothing listening")
        << u"[connect]\nport=%CLOSED%\n"_s << QString() << anyRelease << script
        << kConnectError + u"无法连接到127.0.0.1:"_s << QString() << false;
    // The name would lead to the running server, yet it is turned down before any question: the
    // setting has to be an address.
    QTest::newRow("server by name")
        << u"[connect]\nserver=localhost\nport=%PORT%\n"_s << QString() << anyRelease << script
        << kConnectError + u"“localhost”"_s << QString() << false;
    // In this row and the next the port is right and the server can be reached, but the object
    // asked for does not fit, so no question follows.
    QTest::newRow("wrong GUID")
        << u"[connect]\nport=%PORT%\nServerGUID={00000000-0000-0000-0000-000000000000}\n"_s
        << QString() << anyRelease << script
        << kConnectError + u"服务器对象“QvSUService.QvSoftWareUpdateServer”的类标识不是{00000000-0000-0000-0000-000000000000}"_s
        << QString() << false;
    QTest::newRow("wrong ProgID") << u"[connect]\nport=%PORT%\nServerName=QvSUService.Other\n"_s
                                  << QString() << anyRelease << script
                                  << kConnectError +
                                         u"服务器上没有对象“QvSUService.Other”"_s
                                  << QString() << false;
    // The port is not read as 21. The check ends in silence, with no dialog, no question and no
    // QvUpdate.ini.
    QTest::newRow("port not a number") << u"[connect]\nport=21x\n"_s << QString() << anyRelease
                                       << script << QString() << QString() << false;

    // Without a version file the shell sends 0, and an offer of version 0 is not newer than that.
    QTest::newRow("defaults, no version file: nothing waiting")
        << atServer << QString() << u"[*/*]\nVersion=0\n"_s << script << QString()
        << asked(u"0"_s, u"0"_s, u"0"_s, u"none"_s) << false;
    QTest::newRow("empty version sends 0")
        << atServer << u"[Version]\nVersion=\n"_s << anyRelease << script << QString()
        << asked(u"0"_s, u"0"_s, u"0"_s, u"2.8.0.0"_s) << true;
    QTest::newRow("installed release, customer and kind in GBK")
        << u"[connect]\nport=%PORT%\n[SoftType]\nCustomerID=客户甲\nSoftTypeCode=仓储\n"_s
        << u"[Version]\nVersion=2.6.0.0\n"_s
        << u"[客户甲/仓储]\nVersion=2.6.0.0\n[*/*]\nVersion=9\n"_s << script << QString()
        << asked(u"2.6.0.0"_s, u"客户甲"_s, u"仓储"_s, u"none"_s) << false;
    QTest::newRow("release for this kind")
        << u"[connect]\nport=%PORT%\n[SoftType]\nCustomerID=C1\nSoftTypeCode=K2\n"_s
        << u"[Version]\nVersion=2.7.0.0\n"_s << u"[C9/*]\nVersion=3.0\n[*/K2]\nVersion=2.8.0.0\n"_s
        << script << QString() << asked(u"2.7.0.0"_s, u"C1"_s, u"K2"_s, u"2.8.0.0"_s) << true;
    QTest::newRow("release for another customer")
        << u"[connect]\nport=%PORT%\n[SoftType]\nCustomerID=C1\n"_s << QString()
        << u"[C9/*]\nVersion=3.0\n"_s << script << QString()
        << asked(u"0"_s, u"C1"_s, u"0"_s, u"none"_s) << false;
    // With null offers the file is removed and the server cannot answer. The failed call shows no
    // dialog and the login stays open.
    QTest::newRow("remote call fails")
        << atServer << QString() << QString() << script << QString() << QString() << false;
    // The login is closed here too, although no updater could be started: the operator reads the
    // error and the program still ends.
    QTest::newRow("updater missing")
        << atServer << QString() << anyRelease << int(Updater::Missing) << kUpdaterError
        << asked(u"0"_s, u"0"_s, u"0"_s, u"2.8.0.0"_s) << true;
    QTest::newRow("updater not executable")
        << atServer << QString() << anyRelease << int(Updater::NotExecutable) << kUpdaterError
        << asked(u"0"_s, u"0"_s, u"0"_s, u"2.8.0.0"_s) << true;
}

void TestUpdateCheck::outcomes()
{
    QFETCH(QString, dataIni);
    QFETCH(QString, versionInf);
    QFETCH(QString, offers);
    QFETCH(int, updater);
    QFETCH(QString, dialog);
    QFETCH(QString, asked);
    QFETCH(bool, handOff);

    ShellFixture shell;
    // Clears whatever the fixture put there, so that a null dataIni really means no file.
    QFile::remove(shell.filePath(u"data.ini"_s));
    if (!dataIni.isNull()) {
        dataIni.replace(u"%PORT%"_s, QString::number(m_server.port()));
        dataIni.replace(u"%CLOSED%"_s, QString::number(closedPort()));
        QVERIFY(writeGbk(shell.filePath(u"data.ini"_s), dataIni));
    }
    if (!versionInf.isNull())
        QVERIFY(writeGbk(shell.filePath(u"ZZQv_Update.inf"_s), versionInf));
    QFile::remove(offersPath());
    if (!offers.isNull())
        QVERIFY(writeGbk(offersPath(), offers));
    installUpdater(shell, Updater(updater));
    // The result is not used. The call stands before the two counts, which must include what
    // earlier rows left in the log.
    m_server.waitForOutput(u"\n"_s, 1, 0);
    const int questionsBefore = m_server.output().count(u"CheckUpdateStatus("_s);
    // Several rows lead to the same log line: three of them ask with "0", "0", "0" and get
    // 2.8.0.0. Finding the line is therefore no proof; it has to appear once more than before.
    const int askedBefore = asked.isEmpty() ? 0 : m_server.output().count(asked);

    DialogRecorder dialogs;
    // The check runs inside this constructor, so the files, the counts and the dialog recorder
    // have to be ready before it.
    TLoginFrm form;
    QCOMPARE(form.Label3->text(), u"版本信息："_s); // this test carries no version note

    if (dialog.isEmpty()) {
        QCOMPARE(dialogs.texts(), QStringList());
    } else {
        QCOMPARE(dialogs.calls.size(), 1);
        QCOMPARE(dialogs.calls[0].type, DlgType::Error);
        QCOMPARE(dialogs.calls[0].buttons, DlgButtons::Ok);
        QVERIFY2(dialogs.calls[0].text.startsWith(dialog), qPrintable(dialogs.calls[0].text));
        // The platform's text follows the connection error directly.
        if (dialog.startsWith(kConnectError))
            QVERIFY(dialogs.calls[0].text.size() > kConnectError.size());
    }

    // The server was asked exactly when it could be reached and its port read.
    const bool reached = !asked.isEmpty() || offers.isNull();
    // The log comes from another process and may lag behind the form, so the expected line is
    // awaited before the questions are counted.
    if (!asked.isEmpty())
        QVERIFY2(m_server.waitForOutput(asked, askedBefore + 1), qPrintable(m_server.output()));
    const int questions = m_server.output().count(u"CheckUpdateStatus("_s) - questionsBefore;
    // The row with null offers expects 0 as well: its call reaches the server but fails, and no
    // question is logged.
    QCOMPARE(questions, asked.isEmpty() ? 0 : 1);
    // QvUpdate.ini is written before the question, whatever the answer, even none.
    const QByteArray updaterIni = readAll(shell.filePath(u"QvUpdate.ini"_s));
    QCOMPARE(updaterIni, reached ? Ansi::encode(u"[connect]\nexeName=OrvaltWMS仓库管理系统\n"_s)
                                 : QByteArray());

    form.show();
    QCoreApplication::processEvents();
    // A hand-off closes the login only once events are processed, hence the waiting check. Its
    // result is mrCancel; a form that nobody has answered keeps the result 0.
    if (handOff) {
        QTRY_VERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(mrCancel));
    } else {
        // Still open and waiting for the operator.
        QVERIFY(form.isVisible());
        QCOMPARE(form.result(), 0);
    }

    const QString started = shell.filePath(u"started.txt"_s);
    if (handOff && Updater(updater) == Updater::Script) {
        // The shell creates started.txt before echo fills it, so the file's existence is not
        // enough and the test also waits for content.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started) && !readAll(started).isEmpty(), 20000);
        // The updater must be started by its full path, without arguments, and with the program
        // folder as its working folder.
        QCOMPARE(QString::fromUtf8(readAll(started)).trimmed(),
                 u"%1|0|%2"_s.arg(shell.filePath(u"QvUpdate"_s), shell.dir()));
    } else {
        QVERIFY(!QFile::exists(started));
    }
}

// A server whose answer is anything but a Boolean leaves the start-up as it was.
void TestUpdateCheck::answerThatIsNotABoolean_data()
{
    QTest::addColumn<QCborValue>("result");
    QTest::newRow("integer 1") << QCborValue(1);
    QTest::newRow("text") << QCborValue(u"True"_s);
    QTest::newRow("null") << QCborValue(nullptr);
    QTest::newRow("array") << QCborValue(QCborArray{true});
}

void TestUpdateCheck::answerThatIsNotABoolean()
{
    QFETCH(QCborValue, result);
    // The peer accepts the creation of the server object, reads one call and answers it with the
    // row's value, sending the call's own arguments back. Apart from the result the answer is
    // therefore well formed.
    ScriptedPeer peer([result](ScriptedPeer &p, QTcpSocket &socket) {
        p.acceptCreate(socket);
        const QCborMap call = p.readRequest(socket);
        QCborMap answer;
        answer[u"result"_s] = result;
        answer[u"args"_s] = call.value(u"args"_s);
        ScriptedPeer::send(socket, ScriptedPeer::frame(answer));
    });
    ShellFixture shell;
    shell.writeDataIni(u"[connect]\nport=%1\n"_s.arg(peer.port()));
    installUpdater(shell, Updater::Script);

    DialogRecorder dialogs;
    TLoginFrm form;
    QCOMPARE(dialogs.texts(), QStringList());
    const QList<QCborMap> received = peer.received();
    // The first request creates the object and the second is the call. Its three arguments are "0"
    // because there is no version file and data.ini names neither customer nor kind.
    QCOMPARE(received.size(), 2);
    QCOMPARE(received[1].value(u"method"_s).toString(), u"CheckUpdateStatus"_s);
    QCOMPARE(received[1].value(u"args"_s).toArray(), (QCborArray{u"0"_s, u"0"_s, u"0"_s}));
    form.show();
    QCoreApplication::processEvents();
    QVERIFY(form.isVisible());
    // The updater is installed and could run, so a missing started.txt means that the answer was
    // not taken for True.
    QVERIFY(!QFile::exists(shell.filePath(u"started.txt"_s)));
}

// The whole start: a waiting update ends it at the login, without the data module, the
// loader or the main window.
void TestUpdateCheck::handOffEndsTheStartBeforeTheLoader()
{
    ShellFixture shell;
    shell.writeDataIni(u"[connect]\nport=%1\n"_s.arg(m_server.port()));
    QVERIFY(writeGbk(offersPath(), u"[*/*]\nVersion=2.8.0.0\n"_s));
    installUpdater(shell, Updater::Script);
    DialogRecorder dialogs;

    // Should the login stay open, it is closed with a result of its own after a while.
    bool stayedOpen = false;
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, this, [&stayedOpen] {
        if (auto *login = qobject_cast<TLoginFrm *>(QApplication::activeModalWidget())) {
            stayedOpen = true;
            login->done(mrOk);
        }
    });
    // RunStartupSequence does not return while the login is open, so the timer has to be running
    // before that call; it then fires in the login's own event loop.
    guard.start(15000);
    // A hand-off is a regular end of the program and gives 0, not an error code.
    QCOMPARE(RunStartupSequence(), 0);
    QVERIFY(!stayedOpen);
    QCOMPARE(dialogs.texts(), QStringList());
    QVERIFY(TWMSDMSERVER::find() == nullptr);
    QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
            std::none_of(QApplication::topLevelWidgets().cbegin(),
                         QApplication::topLevelWidgets().cend(),
                         [](QWidget *w) { return w->isVisible(); }));
    // The updater is a process of its own and may write its file after the sequence has returned.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(shell.filePath(u"started.txt"_s)), 20000);
}

// A damaged version file of 100 KB: the server refuses the question, the check is silent and
// the login goes on, and the server answers the next installation at once.
void TestUpdateCheck::longVersionLeavesTheLoginAsItWas()
{
    ShellFixture shell;
    QVERIFY(writeGbk(shell.filePath(u"data.ini"_s), u"[connect]\nport=%1\n"_s.arg(m_server.port())));
    QVERIFY(writeGbk(shell.filePath(u"ZZQv_Update.inf"_s),
                     u"[Version]\nVersion=%1\n"_s.arg(QString(100 * 1024, u'7'))));
    QVERIFY(writeGbk(offersPath(), u"[*/*]\nVersion=2.7.0.0\n"_s));
    installUpdater(shell, Updater::Script);
    DialogRecorder dialogs;
    // Each pass builds a new form and so sends the long version again. The login must stay open
    // every time, not just after the first refusal.
    for (int i = 0; i < 3; ++i) {
        TLoginFrm form;
        form.show();
        QCoreApplication::processEvents();
        QVERIFY(form.isVisible());
        QCOMPARE(form.result(), 0);
    }
    QCOMPARE(dialogs.texts(), QStringList());
    // This has to be checked before the version file is replaced, because the last form below is
    // offered a release and may start the updater.
    QVERIFY(!QFile::exists(shell.filePath(u"started.txt"_s)));

    QVERIFY(writeGbk(shell.filePath(u"ZZQv_Update.inf"_s), u"[Version]\nVersion=2.6.0.0\n"_s));
    const QString asked = u"CheckUpdateStatus(\"2.6.0.0\", \"0\", \"0\") -> 2.7.0.0"_s;
    const int before = m_server.output().count(asked);
    TLoginFrm form;
    QVERIFY2(m_server.waitForOutput(asked, before + 1), qPrintable(m_server.output().right(2000)));
}

// A program folder too full for QvUpdate.ini: the clerk reads which file and why, the server
// is not asked, no updater starts although a release waits, the login goes on, and the old
// file stays whole with nothing beside it. With room again the next start checks as usual.
void TestUpdateCheck::fullProgramFolderIsSaidAndSkipsTheCheck()
{
    SKIP_WITHOUT_SMALL_DISK();
    ShellFixture shell;
    // Mounted before the test writes its files, so that they all lie on the small disk. Being
    // declared after shell, the mount is destroyed before the folder it covers.
    SmallDiskMount disk(shell.dir(), 1 << 20);
    QVERIFY2(disk.mounted(), qPrintable(disk.why()));
    shell.writeDataIni(u"[connect]\nport=%1\n"_s.arg(m_server.port()));
    const QByteArray oldTitle = Ansi::encode(u"[connect]\nexeName=旧的标题\n"_s);
    QFile oldIni(shell.filePath(u"QvUpdate.ini"_s));
    QVERIFY(oldIni.open(QIODevice::WriteOnly) && oldIni.write(oldTitle) == oldTitle.size());
    oldIni.close();
    QVERIFY(writeGbk(offersPath(), u"[*/*]\nVersion=2.8.0.0\n"_s));
    installUpdater(shell, Updater::Script);
    // Hidden files are listed too, so a half-written temporary file left in the folder would show
    // up in the comparison below.
    const QStringList files = QDir(shell.dir()).entryList(QDir::Files | QDir::Hidden);
    m_server.waitForOutput(u"\n"_s, 1, 0);
    const QString asked = u"CheckUpdateStatus(\"0\", \"0\", \"0\") -> 2.8.0.0"_s;
    const int askedBefore = m_server.output().count(asked);
    // Filled only after the old QvUpdate.ini, the updater and the other files are in place, since
    // writing them needs room.
    QVERIFY2(disk.fillLeaving(0), qPrintable(disk.why()));

    DialogRecorder dialogs;
    {
        TLoginFrm form;
        QCOMPARE(dialogs.calls.size(), 1);
        QCOMPARE(dialogs.calls[0].type, DlgType::Error);
        QCOMPARE(dialogs.calls[0].buttons, DlgButtons::Ok);
        QCOMPARE(dialogs.calls[0].text, u"无法检查更新！无法写入文件“%1”：磁盘空间不足"_s.arg(
                                            shell.filePath(u"QvUpdate.ini"_s)));
        form.show();
        QCoreApplication::processEvents();
        QVERIFY(form.isVisible());
        QCOMPARE(form.result(), 0);
    }
    // The old title must survive byte for byte: a failed write may neither empty nor shorten the
    // file that was there.
    QCOMPARE(readAll(shell.filePath(u"QvUpdate.ini"_s)), oldTitle);
    QCOMPARE(QDir(shell.dir()).entryList(QDir::Files | QDir::Hidden), files);
    QVERIFY(!QFile::exists(shell.filePath(u"started.txt"_s)));

    // The server logs in order: one question after the drain means none before it.
    disk.drain();
    // The same recorder goes on to watch the second form, so the error already checked is removed
    // first.
    dialogs.calls.clear();
    TLoginFrm form;
    QCOMPARE(dialogs.texts(), QStringList());
    QVERIFY2(m_server.waitForOutput(asked, askedBefore + 1), qPrintable(m_server.output().right(2000)));
    // A question sent while the disk was full would make this two more than before instead of one.
    QCOMPARE(m_server.output().count(asked), askedBefore + 1);
    QCOMPARE(readAll(shell.filePath(u"QvUpdate.ini"_s)),
             Ansi::encode(u"[connect]\nexeName=OrvaltWMS仓库管理系统\n"_s));
    const QString started = shell.filePath(u"started.txt"_s);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started) && !readAll(started).isEmpty(), 20000);
}

void TestUpdateCheck::configDefaults()
{
    ShellFixture shell;
    shell.writeDataIni(u""_s);
    // The file exists but is empty, so each value below is a default. The two "0" texts are what
    // the server sees as customer and kind in the questions above.
    const UpdateServerConfig config = UpdateFiles::ReadServerConfig(shell.filePath(u"data.ini"_s));
    QCOMPARE(config.server, u"127.0.0.1"_s);
    QCOMPARE(config.serverGuid, u"{681DFCC3-43C7-4AE3-9409-8F2EF6435480}"_s);
    QCOMPARE(config.serverName, u"QvSUService.QvSoftWareUpdateServer"_s);
    QCOMPARE(config.portNumber(), 211);
    QCOMPARE(config.customerId, u"0"_s);
    QCOMPARE(config.softTypeCode, u"0"_s);
}

void TestUpdateCheck::versionLabelOfTheShell()
{
    // The label is read from the built shell, not from this test program, whose own label has
    // nothing after the colon, as outcomes() checks. The expected number has to change together
    // with the shell's version.
    QCOMPARE(VersionLabelText(QStringLiteral(WMS_BIN_DIR "/WmsClient")), u"版本信息：2.7.0.0"_s);
}

// Entered while the program has one thread.
[[maybe_unused]] static const bool ownNamespace = SmallDisk::enterOwnNamespace();

WMS_TEST_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
