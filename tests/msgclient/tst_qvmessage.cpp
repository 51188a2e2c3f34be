// The automation object through the bus, from this process, against the real
// QvMessageClient: registration switches, start on demand, the objects' life cycle, the
// program's own end, and the single-instance rule.
#include "common/QvMessageClient_TLB.h"
#include "fixtures/ClientCopy.h"
#include "fixtures/PrivateBus.h"
#include "msgclient/ComServer.h"
#include "msgclient/MessageClientProgram.h"
#include "support/DialogRecorder.h"
#include "support/ProcessStop.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString Service = QString::fromLatin1(QVMESSAGE_DBUS_SERVICE);
const QString ObjectInterface = QString::fromLatin1(QVMESSAGE_DBUS_OBJECT_INTERFACE);

// Waits up to 60 seconds, which leaves time for the bus to start the client. Failures come back as
// an error message, so callers look at type().
QDBusMessage call(const QDBusConnection &bus, const QString &service, const QString &path,
                  const QString &interface, const QString &method, const QVariantList &args = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(args);
    return bus.call(message, QDBus::Block, 60000);
}

struct Created {
    QString owner; // the unique name that answered
    QString path;
};

// Calls the factory by its well-known name, so the bus may start a registered client to answer. A
// failed call gives an empty path, which the tests check with isEmpty().
Created createObject(const QDBusConnection &bus = QDBusConnection::sessionBus())
{
    const QDBusMessage reply =
        call(bus, Service, QString::fromLatin1(QVMESSAGE_DBUS_FACTORY_PATH),
             QString::fromLatin1(QVMESSAGE_DBUS_FACTORY_INTERFACE), u"CreateObject"_s);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    return {reply.service(), reply.arguments().value(0).value<QDBusObjectPath>().path()};
}

QString serviceFile()
{
    return ComServer::serviceFilePath();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestQvMessage final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        QVERIFY2(m_bus.start(&why), qPrintable(why));
        QVERIFY(m_client.isValid());
    }

    // Runs after each test function and data row. Waiting until nobody owns the name keeps the
    // next start from meeting the old copy, which would make it end as a second one.
    void cleanup()
    {
        m_client.stop();
        QTRY_COMPARE(PrivateBus::ownerPid(Service), qint64(0));
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("show");
        using M = ComServer::StartMode;
        QTest::newRow("none") << QStringList{} << int(M::Normal) << false;
        QTest::newRow("/embedding") << QStringList{u"/embedding"_s} << int(M::Embedding) << false;
        QTest::newRow("-AUTOMATION")
            << QStringList{u"-AUTOMATION"_s} << int(M::Automation) << false;
        QTest::newRow("-Show") << QStringList{u"-Show"_s} << int(M::Normal) << true;
        QTest::newRow("/show with -Embedding")
            << QStringList{u"-Embedding"_s, u"/show"_s} << int(M::Embedding) << true;
        // In this row and the next the switch that wins comes second, so a parser that kept the
        // first one it met would fail.
        QTest::newRow("unregistration wins")
            << QStringList{u"-RegServer"_s, u"/UnregServer"_s} << int(M::UnregServer) << false;
        QTest::newRow("registration before a bus start")
            << QStringList{u"-Embedding"_s, u"-regserver"_s} << int(M::RegServer) << false;
        // A switch is one '-' or '/' and a name: the first entry has no prefix, the second has two
        // dashes, the last has no name.
        QTest::newRow("not switches")
            << QStringList{u"RegServer"_s, u"--show"_s, u"-"_s} << int(M::Normal) << false;
    }

    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, mode);
        QFETCH(bool, show);
        const ComServer::CommandLine cmd = ComServer::parseCommandLine(args);
        QCOMPARE(int(cmd.mode), mode);
        QCOMPARE(cmd.showWindow, show);
    }

    void registrationSwitches_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("registered");
        // The rows alternate between registering and unregistering, so one row leaves the state
        // that the next has to change.
        QTest::newRow("-RegServer") << u"-RegServer"_s << true;
        QTest::newRow("/unregserver") << u"/unregserver"_s << false;
        QTest::newRow("/REGSERVER") << u"/REGSERVER"_s << true;
        QTest::newRow("-UnRegServer") << u"-UnRegServer"_s << false;
    }

    void registrationSwitches()
    {
        QFETCH(QString, argument);
        QFETCH(bool, registered);
        QCOMPARE(m_client.run({argument}), 0);
        QCOMPARE(QFileInfo::exists(serviceFile()), registered);
        // The file is compared as a whole: its Exec line must name this copy of the program, and
        // -Embedding tells a copy started by the bus how it was started.
        if (registered)
            QCOMPARE(readAll(serviceFile()),
                     "[D-BUS Service]\nName=org.orvalt.QvMessageClient\nExec=" +
                         QFile::encodeName(m_client.executable()) + " -Embedding\n");
        // Neither switch leaves a program behind on the bus.
        QCOMPARE(PrivateBus::ownerPid(Service), qint64(0));
    }

    void everyStartRegisters()
    {
        // Removed first, so the file found below can only come from this plain start.
        QFile::remove(serviceFile());
        QVERIFY(m_client.start());
        QTRY_COMPARE(PrivateBus::ownerPid(Service), m_client.process().processId());
        // Read without waiting, so the client has to write the file before it takes the bus name.
        QVERIFY(readAll(serviceFile())
                    .contains(QFile::encodeName(m_client.executable()) + " -Embedding"));
    }

    void startedOnDemandAndEndsAfterTheLastRelease()
    {
        // This run writes the service file and exits; the bus learns of it on the reload, and
        // without both CreateObject would have nothing to start.
        QCOMPARE(m_client.run({u"-RegServer"_s}), 0);
        QVERIFY(PrivateBus::reloadConfig());
        const Created first = createObject(); // starts the client
        QVERIFY(!first.path.isEmpty());
        const qint64 pid = PrivateBus::ownerPid(Service);
        QVERIFY(pid > 0);
        QVERIFY(readAll(u"/proc/%1/cmdline"_s.arg(pid)).contains("-Embedding"));
        QCOMPARE(QFileInfo(u"/proc/%1/exe"_s.arg(pid)).symLinkTarget(), m_client.executable());
        const QDBusConnection bus = QDBusConnection::sessionBus();
        // Addressing the unique name keeps a call from starting a new client once this one is
        // gone, as the well-known name could.
        auto object = [&](const Created &o, const QString &method, const QVariantList &args = {}) {
            return call(bus, o.owner, o.path, ObjectInterface, method, args);
        };

        QDBusMessage reply = object(first, u"AddHwnd"_s, {0});
        QCOMPARE(reply.arguments().value(0).value<uchar>(), uchar(1));
        QCOMPARE(reply.arguments().value(1).value<QDBusVariant>().variant(), QVariant(QString()));
        // Adding the same window twice succeeds both times and returns a handle of the same
        // client.
        for (int round = 0; round < 2; ++round) {
            reply = object(first, u"AddHwnd"_s, {4242});
            QCOMPARE(reply.arguments().value(0).value<uchar>(), uchar(0));
            const int handle = reply.arguments().value(1).value<QDBusVariant>().variant().toInt();
            // The process id sits above the low 8 bits of the handle: for process 4321 the handle
            // lies between 1106176 and 1106431, and shifting by 8 gives 4321 back.
            QCOMPARE(qint64(handle >> 8), pid); // the client's main window
        }
        // Freeing a window that was never added also counts as success.
        reply = object(first, u"FreeHwnd"_s, {777});
        QCOMPARE(reply.arguments().value(0).value<uchar>(), uchar(0));

        const Created second = createObject();
        QCOMPARE(second.owner, first.owner);
        QVERIFY(second.path != first.path);
        // Releasing the first object removes only its own path: calls to it now fail, while the
        // second object keeps answering and keeps the client alive.
        QCOMPARE(object(first, u"Release"_s).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(object(first, u"FreeHwnd"_s, {1}).type(), QDBusMessage::ErrorMessage);
        QCOMPARE(object(second, u"FreeHwnd"_s, {1}).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(object(second, u"Release"_s).type(), QDBusMessage::ReplyMessage);
        // No QProcess belongs to this client, so its end is seen by the process id disappearing.
        QTRY_VERIFY_WITH_TIMEOUT(!processExists(pid), 20000);
        QCOMPARE(PrivateBus::ownerPid(Service), qint64(0));
    }

    void creatorLeavingTheBusReleases()
    {
        QCOMPARE(m_client.run({u"-RegServer"_s}), 0);
        QVERIFY(PrivateBus::reloadConfig());
        qint64 pid = 0;
        {
            QDBusConnection creator =
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"creator"_s);
            QVERIFY(!createObject(creator).path.isEmpty());
            pid = PrivateBus::ownerPid(Service);
        }
        // The connection closes only when no QDBusConnection object refers to it, hence the block
        // above. Release is never called, so leaving the bus alone must end the client.
        QDBusConnection::disconnectFromBus(u"creator"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!processExists(pid), 20000);
    }

    void startModeDecidesTheEnd_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("ends");
        QTest::newRow("by the user") << QString() << false;
        QTest::newRow("-Automation") << u"-Automation"_s << true;
        QTest::newRow("/embedding") << u"/embedding"_s << true;
    }

    void startModeDecidesTheEnd()
    {
        QFETCH(QString, argument);
        QFETCH(bool, ends);
        // An empty argument becomes an empty list; passing it on would hand the client an empty
        // string as its first argument.
        QVERIFY(m_client.start(argument.isEmpty() ? QStringList() : QStringList{argument}));
        const qint64 pid = m_client.process().processId();
        QTRY_COMPARE(PrivateBus::ownerPid(Service), pid);
        const Created created = createObject();
        QCOMPARE(call(QDBusConnection::sessionBus(), created.owner, created.path, ObjectInterface,
                      u"Release"_s)
                     .type(),
                 QDBusMessage::ReplyMessage);
        if (ends) {
            QVERIFY(m_client.process().waitForFinished(20000));
            QCOMPARE(m_client.process().exitCode(), 0);
        } else {
            // Still there, and still the one that answers.
            QVERIFY(!createObject().path.isEmpty());
            // CreateObject alone could be answered by a new copy started by the bus, so the
            // process id is compared too.
            QCOMPARE(PrivateBus::ownerPid(Service), pid);
            QCOMPARE(m_client.process().state(), QProcess::Running);
        }
    }

    // Run here in the test, against a real first copy that holds the session's lock.
    void secondCopyEndsAtOnce_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::newRow("by the user") << QString();
        QTest::newRow("by the bus") << u"-Embedding"_s;
    }

    void secondCopyEndsAtOnce()
    {
        QFETCH(QString, argument);
        QVERIFY(m_client.start());
        const qint64 pid = m_client.process().processId();
        QTRY_COMPARE(PrivateBus::ownerPid(Service), pid);
        // The first copy wrote this file at its start; with it gone, a file found at the end would
        // be the second copy's.
        QFile::remove(serviceFile());
        const qsizetype windows = QApplication::topLevelWidgets().size();

        DialogRecorder dialogs;
        QStringList args{u"QvMessageClient"_s};
        if (!argument.isEmpty())
            args << argument;
        // Being the second copy is not an error: the user gets a notice and the exit code is 0.
        QCOMPARE(runMessageClient(*TApplication::instance(), args), 0);
        QCOMPARE(dialogs.texts(), QStringList{u"程序已经运行！"_s});
        QCOMPARE(dialogs.calls.first().type, DlgType::Information);
        QCOMPARE(dialogs.calls.first().buttons, DlgButtons::Yes);
        // Before any window or registration.
        QCOMPARE(QApplication::topLevelWidgets().size(), windows);
        QVERIFY(!QFileInfo::exists(serviceFile()));
        QCOMPARE(PrivateBus::ownerPid(Service), pid);
    }

    void failedRegistrationIsReported()
    {
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        const QString blocker = m_bus.path(u"not-a-folder"_s);
        // A plain file stands where the data folder should be, so no folder or service file can be
        // made below it, whatever rights the user has.
        QFile(blocker).open(QIODevice::WriteOnly);
        qputenv("XDG_DATA_HOME", blocker.toUtf8());
        DialogRecorder dialogs;
        const int code =
            runMessageClient(*TApplication::instance(), {u"QvMessageClient"_s, u"-RegServer"_s});
        // Put back before the checks, because a failing QCOMPARE returns from the function and the
        // later tests would keep the broken path.
        qputenv("XDG_DATA_HOME", dataHome);
        QCOMPARE(code, 1);
        QCOMPARE(dialogs.calls.size(), 1);
        QCOMPARE(dialogs.calls.first().type, DlgType::Error);
    }

    // On a bus of its own that this test then takes away, as at the end of a session.
    void endsWithItsSessionBus_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("by the user") << QStringList{};
        QTest::newRow("by the bus, an object held") << QStringList{u"-Embedding"_s};
    }

    void endsWithItsSessionBus()
    {
        QFETCH(QStringList, args);
        // The client gets this bus through its process environment, while this process keeps
        // m_bus, which cleanup() asks again afterwards.
        PrivateBus session(PrivateBus::For::StartedPrograms);
        QString why;
        QVERIFY2(session.start(&why), qPrintable(why));
        ClientCopy client;
        QVERIFY(client.isValid());
        client.process().setProcessEnvironment(session.environment());
        QVERIFY(client.start(args));
        const QDBusConnection bus = session.connection();
        QTRY_VERIFY_WITH_TIMEOUT(bus.interface()->isServiceRegistered(Service).value(), 20000);
        // The object is never released, so in the -Embedding row only the loss of the bus can end
        // the client.
        QVERIFY(!createObject(bus).path.isEmpty());

        session.stop();
        QVERIFY(client.process().waitForFinished(20000));
        // A crash or a kill would also finish the process; the normal exit with code 0 rules both
        // out.
        QCOMPARE(client.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.process().exitCode(), 0);
    }

private:
    PrivateBus m_bus;
    ClientCopy m_client;
};

WMS_TEST_MAIN(TestQvMessage)
#include "tst_qvmessage.moc"
