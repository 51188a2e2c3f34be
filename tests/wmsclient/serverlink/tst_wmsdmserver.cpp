// The data module's creation: reading Data.dat, choosing the account set, opening the link.
#include "support/DialogRecorder.h"
#include "support/ShellFixture.h"
#include "support/TestMain.h"

#include "data/DataSet.h"
#include "platform/Errors.h"
#include "wmsclient/serverlink/RemoteCalls.h"
#include "wmsclient/serverlink/WMSDMServer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(QList<TestAccountSet>)

namespace {

// Each text stands for one stage of the creation: reconfigure for a missing file or a table
// without records, aborted for a table without the expected fields, and noServer for a link that
// cannot be opened. The last is only a beginning, to which the reason is added.
const QString reconfigure = u"帐套配置错误，请重新配置！"_s;
const QString aborted = u"帐套配置错误，异常退出！"_s;
const QString noServer = u"远程服务器连接失败！请检查服务器配置！"_s;
const QString offline = u"系统处于离线状态，稍后系统将进行连接..."_s;
// The state value that marks the account set to use.
const QString mark = u"\u221A"_s;

// A port on which nothing listens.
int deadPort()
{
    // Port 0 lets the system choose a free port. The probe stops listening when it goes out of
    // scope, so the returned number was free a moment ago and refuses connections.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The port is a QVariant so that a record can also hold text or no value at all, as the rows for a
// bad port need.
TestAccountSet accountSet(const QString &state, const QVariant &port, const QString &ip = u"127.0.0.1"_s)
{
    TestAccountSet set;
    set.state = state;
    set.port = port;
    set.ip = ip;
    return set;
}

// Returns the text raised by a select, or an empty string if the call went through, which then
// fails the comparison with offline.
QString offlineErrorOfACall()
{
    TDataSet data;
    try {
        RemoteSelectData(data, u"select 1"_s);
    } catch (const Exception &error) {
        return error.message();
    }
    return {};
}

} // namespace

class TestWmsDmServer final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The data functions ask for the server's port, so it must be running before them. Qt Test
    // calls this slot first.
    void initTestCase()
    {
        QString why;
        QVERIFY2(m_server.start({}, &why), qPrintable(why));
    }

    void selectsTheAccountSet_data()
    {
        QTest::addColumn<QList<TestAccountSet>>("sets");
        QTest::addColumn<QString>("dialog"); // empty: none
        QTest::addColumn<bool>("platformText"); // the connection error's own text follows
        QTest::addColumn<int>("recNo");

        const int live = m_server.port();
        const int dead = deadPort();
        QTest::newRow("one marked") << QList{accountSet(mark, live)} << QString() << false << 0;
        QTest::newRow("second marked") << QList{accountSet(u""_s, dead), accountSet(mark, live)} << QString()
                                       << false << 1;
        // Index 1 is live and index 2 is dead, though both are marked. Only taking the first
        // marked record gives a connection.
        QTest::newRow("two marked: the first of them")
            << QList{accountSet(u""_s, dead), accountSet(mark, live), accountSet(mark, dead)}
            << QString() << false << 1;
        QTest::newRow("none marked: the first")
            << QList{accountSet(u"x"_s, live), accountSet(u""_s, dead)} << QString() << false << 0;
        // Neither a blank after the mark nor a letter before it counts. Both such records point to
        // the dead port, so a looser comparison would fail to connect instead of reaching index 2.
        QTest::newRow("mark is the whole value")
            << QList{accountSet(mark + u" "_s, dead), accountSet(u"x"_s + mark, dead), accountSet(mark, live)}
            << QString() << false << 2;
        QTest::newRow("port zero") << QList{accountSet(mark, 0)} << noServer << true << 0;
        QTest::newRow("nothing listening") << QList{accountSet(mark, dead)} << noServer << true << 0;
        QTest::newRow("port out of range") << QList{accountSet(mark, 70000)} << noServer << true << 0;
        QTest::newRow("port missing") << QList{accountSet(mark, QVariant())} << noServer << true << 0;
        // The last character is a letter, so the conversion fails before any connection is tried.
        // Its text is fixed and is compared in full, unlike the platform's own messages.
        QTest::newRow("port not a number")
            << QList{accountSet(mark, u"21l"_s)} << noServer + u"'21l' is not a valid integer value"_s << false
            << 0;
        QTest::newRow("address not numeric")
            << QList{accountSet(mark, live, u"256.0.0.1"_s)} << noServer << true << 0;
    }

    void selectsTheAccountSet()
    {
        QFETCH(QList<TestAccountSet>, sets);
        QFETCH(QString, dialog);
        QFETCH(bool, platformText);
        QFETCH(int, recNo);

        ShellFixture shell;
        shell.writeDataDat(sets);
        DialogRecorder dialogs;
        // Creates the module. Data.dat and the recorder must both be in place by now, since
        // reading, choosing and connecting happen inside this call.
        TWMSDMSERVER *module = TWMSDMSERVER::ensure();

        QCOMPARE(module->Config_Mem->RecordCount(), sets.size());
        // Record numbers count from 0, so the value also serves as the index into sets further
        // down.
        QCOMPARE(module->Config_Mem->RecNo(), recNo);
        QCOMPARE(module->SocketServer->Connected(), dialog.isEmpty());
        if (dialog.isEmpty()) {
            QVERIFY(dialogs.calls.isEmpty());
            QCOMPARE(module->SocketServer->Address, sets.at(recNo).ip);
            QCOMPARE(module->SocketServer->Port, m_server.port());
            return;
        }
        QCOMPARE(dialogs.calls.size(), 1);
        QCOMPARE(dialogs.calls.first().type, DlgType::Error);
        QCOMPARE(dialogs.calls.first().buttons, DlgButtons::Ok);
        const QString text = dialogs.calls.first().text;
        if (platformText) {
            // The wording after the prefix comes from the platform and may differ between systems,
            // so only its presence is checked.
            QVERIFY2(text.startsWith(dialog) && text.size() > dialog.size(), qPrintable(text));
        } else {
            QCOMPARE(text, dialog);
        }
        QCOMPARE(offlineErrorOfACall(), offline);
    }

    void fixedConnectionSettings()
    {
        ShellFixture shell;
        shell.writeDataDat(m_server.port());
        DialogRecorder dialogs;
        TWMSDMSERVER *module = TWMSDMSERVER::ensure();
        QVERIFY(module->SocketServer->Connected());
        QCOMPARE(module->objectName(), u"WMSDMSERVER"_s);
        QCOMPARE(module->parent(), QCoreApplication::instance());
        QCOMPARE(module->SocketServer->ServerGUID, u"{383E558D-664F-8514-20FD-E46BD1ED997B}"_s);
        QCOMPARE(module->SocketServer->ServerName, u"QvWMSServer.QvWMSService"_s);
        QCOMPARE(module->SocketServer->LoginPrompt, false);
        QCOMPARE(module->Config_Mem->Fields().size(), 12);
        // A second ensure() must not create another module, and find() must return the same one.
        QCOMPARE(TWMSDMSERVER::ensure(), module);
        QCOMPARE(TWMSDMSERVER::find(), module);
    }

    // Files that yield no account set: a missing or empty table, a damaged file, other fields.
    void rejectsTheConfiguration_data()
    {
        QTest::addColumn<QString>("content"); // "absent", "empty", "junk", "truncated", "other fields"
        QTest::addColumn<QString>("dialog");  // empty: the read error's own text

        QTest::newRow("absent") << u"absent"_s << reconfigure;
        QTest::newRow("no record") << u"empty"_s << reconfigure;
        QTest::newRow("junk") << u"junk"_s << QString();
        QTest::newRow("truncated") << u"truncated"_s << QString();
        QTest::newRow("other fields") << u"other fields"_s << aborted;
    }

    void rejectsTheConfiguration()
    {
        QFETCH(QString, content);
        QFETCH(QString, dialog);

        ShellFixture shell;
        const QString fileName = shell.filePath(u"Data.dat"_s);
        // "absent" matches no branch, so no Data.dat is written for it.
        if (content == u"empty"_s) {
            shell.writeDataDat(QList<TestAccountSet>{});
        } else if (content == u"junk"_s || content == u"truncated"_s) {
            shell.writeDataDat(m_server.port());
            QFile file(fileName);
            QVERIFY(file.open(QIODevice::ReadWrite));
            const QByteArray whole = file.readAll();
            // Reading has moved the position to the end. Without the seek the new bytes would be
            // written at the old offset, behind a gap of zeros.
            file.resize(0);
            file.seek(0);
            file.write(content == u"junk"_s ? QByteArray("\xD9\xD9\xF7 not a packet") : whole.left(whole.size() / 2));
        } else if (content == u"other fields"_s) {
            // A sound table with one record but none of the account fields, so it passes the
            // reading and the check for records and fails only at the fields.
            TDataSet table;
            table.SetFieldDefs({{u"Name"_s, FieldType::String, 20}});
            table.Open();
            table.Append();
            table.FieldByName(u"Name"_s).SetValue(u"x"_s);
            table.Post();
            table.SaveToFile(fileName);
        }
        // For damaged files the expected text is learned by loading the file directly. This
        // happens before the recorder exists and before the module is created, so it cannot add to
        // the dialogs counted below.
        if (dialog.isEmpty()) {
            try {
                TDataSet probe;
                probe.LoadFromFile(fileName);
                QFAIL("the damaged file loaded");
            } catch (const Exception &error) {
                dialog = error.message();
            }
            QVERIFY(!dialog.isEmpty());
        }

        DialogRecorder dialogs;
        TApplication::instance()->setExceptionHandler({});
        TWMSDMSERVER *module = TWMSDMSERVER::ensure();
        QVERIFY(module);
        QCOMPARE(dialogs.texts(), QStringList{dialog});
        QCOMPARE(dialogs.calls.first().type, DlgType::Error);
        // No English word reaches the clerk: besides the file's name the text is Chinese.
        QString shown = dialogs.texts().constFirst();
        // The path has to go first, because its Latin letters would trip the check that follows.
        shown.remove(QDir::toNativeSeparators(fileName));
        QVERIFY2(!shown.contains(QRegularExpression(u"[A-Za-z]"_s)), qPrintable(shown));
        QVERIFY(!module->SocketServer->Connected());

        // Later attempts of the same run reuse the module and only fail offline.
        QCOMPARE(TWMSDMSERVER::ensure(), module);
        QCOMPARE(offlineErrorOfACall(), offline);
        // Still the one dialog from the creation: neither the second ensure() nor the failed call
        // may open another.
        QCOMPARE(dialogs.calls.size(), 1);
    }

private:
    AppServerFixture m_server;
};

WMS_TEST_MAIN(TestWmsDmServer)
#include "tst_wmsdmserver.moc"
