// The client connection against the real server, both in this process on 127.0.0.1.
#include "Raised.h"
#include "rpc/RpcServer.h"
#include "rpc/SocketConnection.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The GUID and name the test object is registered under, which point() also puts into a client
// link.
const QString Guid = u"{383E558D-664F-8514-20FD-E46BD1ED997B}"_s;
const QString Name = u"QvWMSServer.QvWMSService"_s;
// An upper bound for a single wait, so that a failing test ends instead of hanging.
constexpr int WaitMs = 10000;

// What the "block" method waits for, so that a test holds a call inside the server.
struct Gate {
    // Released by the server's side once a "block" call has arrived, so a test knows the call is
    // inside.
    QSemaphore entered;
    // Released by the test to let the held call return.
    QSemaphore release;
};

// Pieces of a repeating byte pattern; failAfter >= 0 raises once that many are out.
class PatternPieces final : public Wire::PieceSource {
public:
    PatternPieces(int count, int size, int failAfter) : m_count(count), m_size(size), m_failAfter(failAfter) {}
    bool next(QByteArray &piece) override
    {
        // Tested before the count, so a failure set at exactly the last piece raises instead of
        // ending normally. A failAfter of -1 matches no value of m_made, which starts at 0.
        if (m_made == m_failAfter)
            throw Exception(u"the source broke"_s);
        if (m_made == m_count)
            return false;
        piece = pattern(m_made, m_size);
        ++m_made;
        return true;
    }
    int made() const { return m_made; }
    static QByteArray pattern(int index, int size)
    {
        QByteArray bytes(size, '\0');
        // Byte i of piece index is (index * 7 + i) % 251, so byte 3 of piece 2 is 17. Neighbouring
        // pieces start 7 apart, which shows swapped pieces, and 251 divides no power of two, so
        // data displaced by a buffer's size shows as well.
        for (int i = 0; i < size; ++i)
            bytes[i] = char((index * 7 + i) % 251);
        return bytes;
    }

private:
    int m_count;
    int m_size;
    int m_failAfter;
    int m_made = 0;
};

// A value's nulls, element by element ("-" null, "v" a value): isNull() must say what the
// wire said, since callers (the PostgreSQL back end among them) decide by it.
QString nulls(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return value.isNull() ? u"-"_s : u"v"_s;
    QString marks = value.isNull() ? u"-["_s : u"["_s;
    for (const QVariant &element : value.toList())
        marks += nulls(element);
    return marks + u']';
}

// The reference for a streamed answer: the same pieces joined into one byte string.
QByteArray patternOf(int count, int size)
{
    QByteArray all;
    for (int i = 0; i < count; ++i)
        all += PatternPieces::pattern(i, size);
    return all;
}

// Keeps the pieces a streamed answer brought.
class PieceRecorder final : public Wire::PieceSink {
public:
    void piece(QByteArrayView bytes) override
    {
        // Appending copies the bytes, so the view need not stay valid after this call.
        all += bytes;
        largest = qMax(largest, bytes.size());
        ++count;
    }
    QByteArray all;
    qsizetype largest = 0;
    int count = 0;
};

// 0 inside depth arrays, each holding the next.
QVariant nested(int depth)
{
    QVariant v = qint64(0);
    for (int i = 0; i < depth; ++i)
        v = QVariantList{v};
    return v;
}

class TestObject final : public RemoteObject {
public:
    explicit TestObject(Gate *gate) : m_gate(gate) {}

    QVariant invoke(const QString &method, QVariantList &args) override
    {
        if (method == u"echo") { // by reference: every argument comes back as the first
            for (QVariant &a : args)
                a = args.value(0);
            return args.value(0);
        }
        if (method == u"fail")
            throw Exception(args.value(0).toString());
        if (method == u"failStd")
            throw std::runtime_error("plain failure");
        if (method == u"failOther")
            throw 42;
        if (method == u"nest") // args: how many arrays deep the answer is
            return nested(args.value(0).toInt());
        if (method == u"unsendable")
            return QDateTime::currentDateTimeUtc();
        if (method == u"stream") { // args: piece count, piece size, fail after; the data comes back last
            auto source = std::make_shared<PatternPieces>(args.value(0).toInt(), args.value(1).toInt(), args.value(2).toInt());
            args[3] = QVariant::fromValue(Wire::StreamedBytes{source});
            return QVariant::fromValue(Wire::LateResult{[source] { return QVariant(qint64(source->made())); }});
        }
        if (method == u"block") {
            m_gate->entered.release();
            return m_gate->release.tryAcquire(1, WaitMs);
        }
        throw Exception(u"no method %1"_s.arg(method));
    }

private:
    Gate *m_gate;
};

// Builds a frame without the code under test: the body's length as 4 big-endian bytes, then the
// body. For {"ok": true} the body has 5 bytes, so the frame is 00 00 00 05 followed by them, 9
// bytes in all.
QByteArray frameOf(const QCborMap &message)
{
    const QByteArray body = message.toCborValue().toCbor();
    char header[4];
    qToBigEndian(quint32(body.size()), header);
    return QByteArray(header, 4) + body;
}

// The opening request, which a raw connection sends before its first call.
const QByteArray CreateFrame = frameOf({{u"op"_s, u"create"_s}, {u"server"_s, Name}, {u"guid"_s, Guid}});

// Waits until the server has ended the raw connection (end of stream or reset).
bool endedByServer(int fd)
{
    // poll() wakes for data as well as for an end or an error, so the recv() below has to tell
    // them apart.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, WaitMs) != 1)
        return false;
    char byte;
    // An orderly end gives 0 and a reset gives -1. A byte that really arrived gives 1 and counts
    // as not ended.
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

// Threads of a test: std::thread and std::mutex, not QThread, so that ThreadSanitizer sees
// the hand-over of what they found. Joined at the end (their calls are bounded).
class Threads final {
public:
    ~Threads()
    {
        for (std::thread &t : m_threads)
            t.join();
    }
    void start(std::function<void()> work)
    {
        m_threads.emplace_back([this, work = std::move(work)] {
            work();
            std::lock_guard lock(m_mutex);
            ++m_finished;
            m_changed.notify_all();
        });
    }
    bool waitForAll(int ms)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms),
                                  [this] { return m_finished == m_threads.size(); });
    }
    size_t finished()
    {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }

private:
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_finished = 0;
};

} // namespace

class tst_RpcServer final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void open_data();
    void open();
    void failingConnect_data();
    void failingConnect();
    void connectedTransitions();
    void roundTrip_data();
    void roundTrip();
    void errorKeepsLink_data();
    void errorKeepsLink();
    void unsendableArgument();
    void nestingLimit_data();
    void nestingLimit();
    void observer();
    void clientsAtOnce();
    void closeDuringCall();
    void malformedRequest_data();
    void malformedRequest();
    void requestsInOneWrite();
    void streamedAnswer_data();
    void streamedAnswer();
    void streamedAnswerOnTheWire_data();
    void streamedAnswerOnTheWire();
    void streamBreaksOff();
    void startedRequestMustArriveInTime();
    void silentConnectionClosedAtDeadline();
    void outOfDescriptors();
    void nullsCostLittleMemory();

private:
    void point(TSocketConnection &link) const;
    void listen(const RpcServer::Limits &limits);

    std::unique_ptr<RpcServer> m_server;
    // The test objects keep a pointer to this, so it must outlive the server; cleanup() sees to
    // that by destroying the server after each test.
    Gate m_gate;
};

void tst_RpcServer::init()
{
    listen({});
}

// Replaces any server that is already there, so a test can call this again after init() to get
// other limits.
void tst_RpcServer::listen(const RpcServer::Limits &limits)
{
    m_server = std::make_unique<RpcServer>();
    m_server->setLimits(limits);
    // The factory makes a new object whenever it is called, but all of them share the one gate.
    m_server->registerObject(Name, Guid, [this] { return std::make_unique<TestObject>(&m_gate); });
    // This object is hosted, but its factory throws. It serves the case of a client that asks for
    // an object which cannot be started.
    m_server->registerObject(u"QvSUService.QvSoftWareUpdateServer"_s, u"{681DFCC3-43C7-4AE3-9409-8F2EF6435480}"_s,
                             []() -> std::unique_ptr<RemoteObject> { throw Exception(u"update service down"_s); });
    // Port 0 lets the system choose a free port, so test runs side by side do not collide.
    QVERIFY2(m_server->listen(QHostAddress::LocalHost, 0), qPrintable(m_server->errorString()));
    QVERIFY(m_server->port() != 0);
}

void tst_RpcServer::cleanup()
{
    m_server.reset();
}

void tst_RpcServer::point(TSocketConnection &link) const
{
    link.Address = u"127.0.0.1"_s;
    link.Port = m_server->port();
    link.ServerName = Name;
    link.ServerGUID = Guid;
    link.connectTimeoutMs = WaitMs;
    link.callTimeoutMs = WaitMs;
}

void tst_RpcServer::open_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("guid");
    QTest::addColumn<QString>("error"); // empty: opens

    QTest::newRow("hosted object") << Name << Guid << QString();
    QTest::newRow("letter case ignored") << u"qvwmsserver.qvwmsservice"_s << Guid.toLower() << QString();
    QTest::newRow("wrong GUID") << Name << u"{681DFCC3-43C7-4AE3-9409-8F2EF6435480}"_s
                                << u"服务器对象“QvWMSServer.QvWMSService”的类标识不是{681DFCC3-43C7-4AE3-9409-8F2EF6435480}"_s;
    QTest::newRow("GUID without braces") << Name << Guid.mid(1, 36)
                                         << u"服务器对象“QvWMSServer.QvWMSService”的类标识不是383E558D-664F-8514-20FD-E46BD1ED997B"_s;
    QTest::newRow("unknown object") << u"Nope.Nothing"_s << Guid << u"服务器上没有对象“Nope.Nothing”"_s;
    QTest::newRow("object that fails to start") << u"QvSUService.QvSoftWareUpdateServer"_s
                                                << u"{681DFCC3-43C7-4AE3-9409-8F2EF6435480}"_s << u"update service down"_s;
}

void tst_RpcServer::open()
{
    QFETCH(QString, name);
    QFETCH(QString, guid);
    QFETCH(QString, error);
    TSocketConnection link;
    point(link);
    link.ServerName = name;
    link.ServerGUID = guid;
    QString text;
    // A server's refusal to open counts as a socket error, not a remote one, and leaves the link
    // closed.
    QCOMPARE(raisedBy([&] { link.Open(); }, &text), error.isEmpty() ? u"none"_s : u"socket"_s);
    QCOMPARE(text, error);
    QCOMPARE(link.Connected(), error.isEmpty());
}

void tst_RpcServer::failingConnect_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port"); // 0: a port that was just closed
    QTest::addColumn<QString>("text");

    QTest::newRow("refused") << u"127.0.0.1"_s << 0 << u"拒绝连接"_s;
    QTest::newRow("host name") << u"localhost"_s << 211 << u"“localhost”不是数字形式的IP地址"_s;
    QTest::newRow("empty address") << QString() << 211 << u"“”不是数字形式的IP地址"_s;
    QTest::newRow("port out of range") << u"127.0.0.1"_s << 70000 << u"端口70000超出范围（1到65535）"_s;
}

void tst_RpcServer::failingConnect()
{
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(QString, text);
    TSocketConnection link;
    point(link);
    link.Address = address;
    if (port == 0) {
        // The port is read while the server still listens and then closed, which gives a port with
        // nothing behind it.
        link.Port = m_server->port();
        m_server->close();
    } else {
        link.Port = port;
    }
    QSignalSpy changed(&link, &TSocketConnection::connectedChanged);
    QString message;
    QCOMPARE(raisedBy([&] { link.Open(); }, &message), u"socket"_s);
    QVERIFY2(message.contains(text), qPrintable(message));
    QVERIFY(!link.Connected());
    // A link that did not open has not changed its state, so no signal may come.
    QCOMPARE(changed.size(), 0);
}

void tst_RpcServer::connectedTransitions()
{
    TSocketConnection link;
    point(link);
    QSignalSpy changed(&link, &TSocketConnection::connectedChanged);
    QVariantList args{1};
    // A call does not open a closed link by itself; it fails as a socket error.
    QCOMPARE(raisedBy([&] { link.Call(u"echo"_s, args); }), u"socket"_s);
    link.SetConnected(false); // closing what is closed does nothing
    link.SetConnected(true);
    link.SetConnected(true);
    QVERIFY(link.Connected());
    QCOMPARE(link.Call(u"echo"_s, args), QVariant(qint64(1)));
    link.SetConnected(false);
    link.SetConnected(false);
    QVERIFY(!link.Connected());
    link.SetConnected(true); // and it opens again
    QCOMPARE(link.Call(u"echo"_s, args), QVariant(qint64(1)));
    // Six SetConnected() calls give three signals, because only real changes count: opened,
    // closed, opened.
    QCOMPARE(changed.size(), 3);
    QCOMPARE(changed[0][0], QVariant(true));
    QCOMPARE(changed[1][0], QVariant(false));
    QCOMPARE(changed[2][0], QVariant(true));
}

void tst_RpcServer::roundTrip_data()
{
    QTest::addColumn<QVariant>("sent");
    QTest::addColumn<QVariant>("received");

    const QByteArray large(3 * 1024 * 1024 + 7, 'p');
    QTest::newRow("null") << QVariant() << QVariant();
    QTest::newRow("zero") << QVariant(0) << QVariant(qint64(0));
    QTest::newRow("negative int") << QVariant(-300) << QVariant(qint64(-300));
    QTest::newRow("int64 max") << QVariant(std::numeric_limits<qint64>::max()) << QVariant(std::numeric_limits<qint64>::max());
    QTest::newRow("int64 min") << QVariant(std::numeric_limits<qint64>::min()) << QVariant(std::numeric_limits<qint64>::min());
    QTest::newRow("unsigned") << QVariant(quint32(4000000000u)) << QVariant(qint64(4000000000));
    QTest::newRow("float") << QVariant(-1.25e300) << QVariant(-1.25e300);
    QTest::newRow("float from single") << QVariant(0.5f) << QVariant(0.5);
    QTest::newRow("true") << QVariant(true) << QVariant(true);
    QTest::newRow("false") << QVariant(false) << QVariant(false);
    QTest::newRow("text") << QVariant(u"入库通知单 'x' \"y\""_s) << QVariant(u"入库通知单 'x' \"y\""_s);
    QTest::newRow("ASCII text") << QVariant(u"select 1"_s) << QVariant(u"select 1"_s);
    QTest::newRow("empty text") << QVariant(QString()) << QVariant(QString());
    QTest::newRow("bytes") << QVariant(QByteArray("\0\xff\x01", 3)) << QVariant(QByteArray("\0\xff\x01", 3));
    QTest::newRow("empty bytes") << QVariant(QByteArray()) << QVariant(QByteArray());
    QTest::newRow("large bytes") << QVariant(large) << QVariant(large);
    QTest::newRow("array") << QVariant(QVariantList{QVariant(), 1, u"a"_s, QVariantList{true, QByteArray("b")}, QVariantList{}})
                           << QVariant(QVariantList{QVariant(), qint64(1), u"a"_s, QVariantList{true, QByteArray("b")}, QVariantList{}});
    QTest::newRow("text list") << QVariant(QStringList{u"OPID"_s, u"MKLB"_s}) << QVariant(QVariantList{u"OPID"_s, u"MKLB"_s});
    QTest::newRow("texts beyond ASCII and nulls in an array")
        << QVariant(QVariantList{u"颜色"_s, QVariant(), u"é"_s, QVariantList{QVariant(), u"尺码"_s}})
        << QVariant(QVariantList{u"颜色"_s, QVariant(), u"é"_s, QVariantList{QVariant(), u"尺码"_s}});
    QTest::newRow("large bytes in an array") << QVariant(QVariantList{large, 2}) << QVariant(QVariantList{large, qint64(2)});
}

// The result and every by-reference argument come back; large byte strings travel as
// their own segments and come out in the frame's buffer, several of them in one answer.
void tst_RpcServer::roundTrip()
{
    QFETCH(QVariant, sent);
    QFETCH(QVariant, received);
    TSocketConnection link;
    point(link);
    link.Open();
    QVariantList args{sent, u"replaced"_s, 0};
    const QVariant result = link.Call(u"echo"_s, args);
    QCOMPARE(result, received);
    QCOMPARE(args, (QVariantList{received, received, received}));
    // Null only where the wire said null, in the request the server read and in the answer.
    QCOMPARE(nulls(result), nulls(received));
    for (const QVariant &arg : std::as_const(args))
        QCOMPARE(nulls(arg), nulls(received));
}

void tst_RpcServer::errorKeepsLink_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("text");

    QTest::newRow("own error") << u"fail"_s << u"执行存储过程发生错误"_s;
    QTest::newRow("standard exception") << u"failStd"_s << u"plain failure"_s;
    QTest::newRow("a thrown value of no known kind") << u"failOther"_s << u"执行failOther时发生未知错误"_s;
    QTest::newRow("unknown method") << u"Nope"_s << u"no method Nope"_s;
    QTest::newRow("result that cannot be sent") << u"unsendable"_s << u"无法发送类型为QDateTime的值"_s;
}

void tst_RpcServer::errorKeepsLink()
{
    QFETCH(QString, method);
    QFETCH(QString, text);
    TSocketConnection link;
    point(link);
    link.Open();
    // The text doubles as the argument: "fail" raises it as its message, while the other methods
    // ignore it.
    QVariantList args{text};
    QString message;
    // An error inside the method arrives as "remote", the kind that leaves the link usable. The
    // call at the end proves that the link still works.
    QCOMPARE(raisedBy([&] { link.Call(method, args); }, &message), u"remote"_s);
    QCOMPARE(message, text);
    QCOMPARE(args, QVariantList{text}); // untouched by a failed call
    QVERIFY(link.Connected());
    QCOMPARE(link.Call(u"echo"_s, args), QVariant(text));
}

void tst_RpcServer::unsendableArgument()
{
    TSocketConnection link;
    point(link);
    link.Open();
    QVariantList args{QDateTime::currentDateTimeUtc()};
    // The client finds the bad value while encoding, so the kind is "interpreter". The same type
    // as a server's result gives "remote" in errorKeepsLink().
    QCOMPARE(raisedBy([&] { link.Call(u"echo"_s, args); }), u"interpreter"_s);
    QVERIFY(link.Connected()); // nothing went out
    // The next call would fail or get a wrong answer if part of the refused request had been sent.
    args = {7};
    QCOMPARE(link.Call(u"echo"_s, args), QVariant(qint64(7)));
}

void tst_RpcServer::nestingLimit_data()
{
    QTest::addColumn<bool>("asArgument"); // else as the answer
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("raised");
    // An argument sits inside the argument array, which counts as one level.
    QTest::newRow("argument at the limit") << true << Wire::MaxDepth - 1 << QString();
    QTest::newRow("argument one deeper") << true << Wire::MaxDepth << u"interpreter"_s;
    QTest::newRow("answer at the limit") << false << Wire::MaxDepth << QString();
    QTest::newRow("answer one deeper") << false << Wire::MaxDepth + 1 << u"remote"_s;
}

// The writer refuses one array deeper than the reader takes: before anything goes out on
// the client, as an error answer on the server. The link stays in both cases.
void tst_RpcServer::nestingLimit()
{
    QFETCH(bool, asArgument);
    QFETCH(int, depth);
    QFETCH(QString, raised);
    TSocketConnection link;
    point(link);
    link.Open();
    QVariantList args{asArgument ? nested(depth) : QVariant(depth)};
    QVariant answer;
    QString text;
    QCOMPARE(raisedBy([&] { answer = link.Call(asArgument ? u"echo"_s : u"nest"_s, args); }, &text),
             raised.isEmpty() ? u"none"_s : raised);
    if (raised.isEmpty())
        QCOMPARE(answer, nested(depth));
    else
        QCOMPARE(text, u"数组嵌套超过%1层"_s.arg(Wire::MaxDepth));
    QVERIFY(link.Connected());
    args = {7};
    QCOMPARE(link.Call(u"echo"_s, args), QVariant(qint64(7)));
}

void tst_RpcServer::observer()
{
    QMutex mutex;
    QList<std::pair<QString, QVariant>> seen;
    m_server->setCallObserver([&](const QString &method, const QVariant &result, qint64 micros) {
        // The observer may run on a server thread while the test reads the list, so both sides
        // take the mutex.
        QMutexLocker lock(&mutex);
        // A negative duration replaces the result with a marker text, which makes the comparisons
        // below fail.
        seen.append({method, micros >= 0 ? result : u"negative time"_s});
    });
    TSocketConnection link;
    point(link);
    link.Open();
    QVariantList args{5};
    link.Call(u"echo"_s, args);
    args = {u"bad"_s};
    // raisedBy() catches the expected error; only what the observer saw matters here.
    raisedBy([&] { link.Call(u"fail"_s, args); });
    const auto observed = [&] {
        QMutexLocker lock(&mutex);
        // Returns a copy made under the lock, so the comparisons work on a list that no longer
        // changes.
        return seen;
    };
    // The client may have its answer before the observer has been told, so the count is polled.
    QTRY_COMPARE(observed().size(), 2);
    QCOMPARE(observed()[0], std::make_pair(u"echo"_s, QVariant(qint64(5))));
    // For a failed call the observer gets the error's text in place of a result.
    QCOMPARE(observed()[1], std::make_pair(u"fail"_s, QVariant(u"bad"_s)));
}

// A call held inside the server blocks neither other clients nor their calls.
void tst_RpcServer::clientsAtOnce()
{
    QString heldOutcome;
    QVariant heldAnswer;
    Threads held;
    held.start([&] {
        TSocketConnection link;
        point(link);
        QVariantList args;
        heldOutcome = raisedBy([&] {
            link.Open();
            heldAnswer = link.Call(u"block"_s, args);
        });
    });
    QVERIFY(m_gate.entered.tryAcquire(1, WaitMs));

    constexpr int Clients = 4;
    QList<QString> outcomes(Clients);
    Threads others;
    for (int i = 0; i < Clients; ++i) {
        others.start([&, i] {
            TSocketConnection link;
            point(link);
            outcomes[i] = raisedBy([&] {
                link.Open();
                for (int n = 0; n < 20; ++n) {
                    QVariantList args{i * 100 + n};
                    if (link.Call(u"echo"_s, args) != QVariant(qint64(i * 100 + n)))
                        throw Exception(u"wrong answer"_s);
                }
            });
        });
    }
    QVERIFY(others.waitForAll(WaitMs));
    QCOMPARE(outcomes, QList<QString>(Clients, u"none"_s));
    QCOMPARE(held.finished(), 0u);
    m_gate.release.release();
    QVERIFY(held.waitForAll(WaitMs));
    QCOMPARE(heldOutcome, u"none"_s);
    QCOMPARE(heldAnswer, QVariant(true)); // released in time, not given up
}

// Closing the server mid-call cuts the link at once; close() returns once the call ends.
void tst_RpcServer::closeDuringCall()
{
    TSocketConnection link;
    point(link);
    link.Open();
    TSocketConnection idle;
    point(idle);
    idle.Open();
    Threads closer;
    closer.start([&] {
        if (m_gate.entered.tryAcquire(1, WaitMs))
            m_server->close();
    });
    QVariantList args;
    QString text;
    QCOMPARE(raisedBy([&] { link.Call(u"block"_s, args); }, &text), u"socket"_s);
    QVERIFY2(text.contains(u"连接已断开"_s), qPrintable(text));
    QVERIFY(!link.Connected());
    m_gate.release.release();
    QVERIFY(closer.waitForAll(WaitMs));

    args = {1};
    QCOMPARE(raisedBy([&] { idle.Call(u"echo"_s, args); }), u"socket"_s);
    QVERIFY(!idle.Connected());
    QCOMPARE(raisedBy([&] { link.Open(); }), u"socket"_s);
}

void tst_RpcServer::malformedRequest_data()
{
    QTest::addColumn<QByteArray>("request");

    const auto frame = frameOf;
    const QByteArray create = CreateFrame;
    const QByteArray call = frame({{u"op"_s, u"call"_s}, {u"method"_s, u"echo"_s}, {u"args"_s, QCborArray{}}});
    // The length, 5, is right, but the five bytes after it do not form a request.
    QTest::newRow("garbage") << QByteArray::fromHex("0000000568656c6c6f");
    // Refused at once, however large: a request of many keys, and one whose nulls would each
    // cost a QVariant.
    QByteArray keys = QByteArray::fromHex("bf");
    // Adds pairs until the body has reached 1 MiB. The numbered keys are all different, so none of
    // them replaces another.
    for (int i = 0; keys.size() < 1024 * 1024; ++i)
        keys += QCborValue(u"k%1"_s.arg(i)).toCbor() + QCborValue(0).toCbor();
    // Frames a body that is already encoded, since frameOf() accepts only a map.
    const auto raw = [](const QByteArray &body) {
        char header[4];
        qToBigEndian(quint32(body.size()), header);
        return QByteArray(header, 4) + body;
    };
    // The byte bf opened a map of unstated length and ff ends it, so the CBOR itself is well
    // formed and only its content is refused.
    QTest::newRow("a mebibyte of keys") << create + raw(keys + QByteArray::fromHex("ff"));

    // A method needs an object, so a call with no create request before it ends the connection.
    QTest::newRow("call before opening") << call;
    QTest::newRow("second opening") << create + create;
    QTest::newRow("call without args") << create + frame({{u"op"_s, u"call"_s}, {u"method"_s, u"echo"_s}});
    QTest::newRow("unknown operation") << frame({{u"op"_s, u"delete"_s}});
    // Announces 268435457 bytes, one more than 256 MiB, and sends nothing further. The server has
    // to refuse on the length alone, without waiting for a body.
    QTest::newRow("length above the limit") << QByteArray::fromHex("10000001");
    // ffffffff in place of a length marks a streamed answer and is not accepted from a client.
    // mid(4) removes the ordinary length, so the mark stands directly before the body.
    QTest::newRow("streamed request") << create + QByteArray::fromHex("ffffffff") + frame({{u"op"_s, u"call"_s}, {u"method"_s, u"echo"_s}, {u"args"_s, QCborArray{}}}).mid(4);
}

// The server drops a connection that sends what it cannot read, and keeps serving others.
void tst_RpcServer::malformedRequest()
{
    QFETCH(QByteArray, request);
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(raw.waitForConnected(WaitMs));
    raw.write(request);
    QVERIFY(raw.waitForDisconnected(WaitMs));

    // A new client must still be served after the bad connection was dropped.
    TSocketConnection link;
    point(link);
    link.Open();
    QVERIFY(link.Connected());
}

// Requests that come in one write are answered one by one, in order, each as it was sent:
// a method named again, or another one in between, is read as the request names it.
void tst_RpcServer::requestsInOneWrite()
{
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(raw.waitForConnected(WaitMs));
    const auto call = [](const QString &method, const QString &arg) {
        return frameOf({{u"op"_s, u"call"_s}, {u"method"_s, method}, {u"args"_s, QCborArray{arg}}});
    };
    // The server may find several frames in a single read, so it has to split them by their
    // lengths and keep what is left over for the next request.
    raw.write(CreateFrame + call(u"echo"_s, u"one"_s) + call(u"echo"_s, u"two"_s)
              + call(u"fail"_s, u"three"_s) + call(u"echo"_s, u"four"_s));
    QByteArray received;
    QList<QCborMap> answers;
    // Five answers are due: one to the create request and one to each of the four calls.
    while (answers.size() < 5) {
        if (received.size() >= 4) {
            // The length counts the body alone, so the 4 bytes that hold it are added.
            const qsizetype whole = 4 + qsizetype(qFromBigEndian<quint32>(received.constData()));
            if (received.size() >= whole) {
                answers.append(QCborValue::fromCbor(received.mid(4, whole - 4)).toMap());
                received.remove(0, whole);
                // Looks for another whole frame in the buffer first. Waiting at once could time
                // out, because the last answers may already be here.
                continue;
            }
        }
        QVERIFY(raw.waitForReadyRead(WaitMs));
        received += raw.readAll();
    }
    QCOMPARE(answers[0], (QCborMap{{u"ok"_s, true}}));
    QCOMPARE(answers[1], (QCborMap{{u"result"_s, u"one"_s}, {u"args"_s, QCborArray{u"one"_s}}}));
    QCOMPARE(answers[2], (QCborMap{{u"result"_s, u"two"_s}, {u"args"_s, QCborArray{u"two"_s}}}));
    // The error takes its place in the order and does not stop the request behind it.
    QCOMPARE(answers[3], (QCborMap{{u"error"_s, u"three"_s}}));
    QCOMPARE(answers[4], (QCborMap{{u"result"_s, u"four"_s}, {u"args"_s, QCborArray{u"four"_s}}}));
}

void tst_RpcServer::streamedAnswer_data()
{
    QTest::addColumn<int>("pieces");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("sink");

    QTest::newRow("no piece") << 0 << 0 << false;
    QTest::newRow("one piece, whole") << 1 << 100 << true;
    // A single piece stays an ordinary answer however large it is: the number of pieces decides
    // about streaming, not their size.
    QTest::newRow("large single piece") << 1 << 300 * 1024 << true;
    QTest::newRow("many small pieces, held") << 50 << 3 << false;
    QTest::newRow("many small pieces, sunk") << 50 << 3 << true;
    QTest::newRow("large pieces, held") << 6 << 200 * 1024 << false;
    QTest::newRow("large pieces, sunk") << 6 << 200 * 1024 << true;
}

// A byte string made in pieces comes back whole, held or handed to a sink piece by piece.
void tst_RpcServer::streamedAnswer()
{
    QFETCH(int, pieces);
    QFETCH(int, size);
    QFETCH(bool, sink);
    TSocketConnection link;
    point(link);
    link.Open();
    // The arguments are piece count, piece size, no failure (-1) and the place for the data, at
    // index 3. The text behind it shows that arguments after a streamed one are still read
    // properly.
    QVariantList args{pieces, size, -1, QVariant(), u"after"_s};
    PieceRecorder recorder;
    // -2 is neither an index nor the -1 for "nothing sunk", so the comparison below proves that
    // Call() set it.
    int sunk = -2;
    QCOMPARE(link.Call(u"stream"_s, args, sink ? &recorder : nullptr, &sunk), QVariant(qint64(pieces)));
    const QByteArray expected = patternOf(pieces, size);
    // With none or one piece the answer goes out whole, and a sink gets nothing even if one is
    // given.
    const bool streamed = pieces > 1;
    QCOMPARE(sunk, streamed && sink ? 3 : -1);
    // Bytes handed to the sink are not kept a second time, so the argument comes back empty.
    QCOMPARE(args.value(3).toByteArray(), streamed && sink ? QByteArray() : expected);
    QCOMPARE(args.value(4), QVariant(u"after"_s));
    QCOMPARE(recorder.all, streamed && sink ? expected : QByteArray());
    // The pieces arrive as the source made them, neither merged nor split: six of 200 KiB give a
    // count of 6.
    if (streamed && sink)
        QCOMPARE(recorder.count, pieces);
    // The link goes on.
    QVariantList echo{7};
    QCOMPARE(link.Call(u"echo"_s, echo), QVariant(qint64(7)));
}

void tst_RpcServer::streamedAnswerOnTheWire_data()
{
    QTest::addColumn<int>("pieces");
    QTest::addColumn<bool>("streamed");
    QTest::newRow("one piece") << 1 << false;
    QTest::newRow("three pieces") << 3 << true;
}

// What goes out, read by Qt's own CBOR reader: a whole frame for one piece; else the mark,
// then the arguments with the byte string in chunks, then the result.
void tst_RpcServer::streamedAnswerOnTheWire()
{
    QFETCH(int, pieces);
    QFETCH(bool, streamed);
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(raw.waitForConnected(WaitMs));
    const auto send = [&raw](const QCborMap &message) {
        const QByteArray body = message.toCborValue().toCbor();
        char header[4];
        qToBigEndian(quint32(body.size()), header);
        raw.write(QByteArray(header, 4) + body);
    };
    send({{u"op"_s, u"create"_s}, {u"server"_s, Name}, {u"guid"_s, Guid}});
    // The null holds the place at index 3 that the method fills with the data.
    send({{u"op"_s, u"call"_s}, {u"method"_s, u"stream"_s}, {u"args"_s, QCborArray{pieces, 5, -1, nullptr}}});
    QByteArray received;
    // The complete answer to the create request: length 5, then the map {"ok": true}. It comes
    // first in the stream and is skipped when the second answer is read.
    const QByteArray opened = QByteArray::fromHex("00000005a1626f6bf5");
    const QByteArray expected = patternOf(pieces, 5);
    QCborValue answer;
    for (;;) {
        if (received.size() > opened.size() + 4) {
            QCborParserError error;
            // The 4 bytes before the answer are either a length or the mark, and both are skipped.
            // An answer that is still incomplete gives a parse error, so the loop reads on and
            // tries again from the start.
            answer = QCborValue::fromCbor(received.mid(opened.size() + 4), &error);
            if (error.error == QCborError::NoError)
                break;
        }
        QVERIFY(raw.waitForReadyRead(WaitMs));
        received += raw.readAll();
    }
    QVERIFY(received.startsWith(opened));
    const QByteArray header = received.mid(opened.size(), 4);
    if (streamed) {
        // The full length is not known when sending begins, so the mark stands where the length
        // would be, and the end of the CBOR map ends the answer.
        QCOMPARE(header, QByteArray::fromHex("ffffffff"));
        // The result is the number of pieces made, which is known only after the byte string has
        // gone out, so the arguments must come first.
        QCOMPARE(answer.toMap().keys().first(), QCborValue(u"args"_s)); // the result comes last
    } else {
        // A whole frame's length must cover exactly the bytes after it.
        QCOMPARE(qFromBigEndian<quint32>(header.constData()), quint32(received.size() - opened.size() - 4));
    }
    QCOMPARE(answer.toMap().value(u"result"_s), QCborValue(pieces));
    // The CBOR reader joins the chunks, so three pieces of 5 bytes read as one string of 15.
    QCOMPARE(answer.toMap().value(u"args"_s).toArray().at(3).toByteArray(), expected);
}

// A source that breaks in the middle ends the connection: the client cannot mistake the
// half it got for an answer, and the server goes on serving.
void tst_RpcServer::streamBreaksOff()
{
    TSocketConnection link;
    point(link);
    link.Open();
    // Of five pieces of 100 bytes, three go out and the request for the fourth raises.
    QVariantList args{5, 100, 3, QVariant()};
    PieceRecorder recorder;
    int sunk = -2;
    QString text;
    // The answer has already begun, so it can no longer be turned into an error message. Cutting
    // the link is the only sign the client gets, hence "socket".
    QCOMPARE(raisedBy([&] { link.Call(u"stream"_s, args, &recorder, &sunk); }, &text), u"socket"_s);
    QVERIFY2(text.contains(u"连接已断开"_s), qPrintable(text));
    QVERIFY(!link.Connected());
    // The sink keeps what arrived before the break, 300 bytes. Anyone who uses a sink must discard
    // them when the call fails.
    QCOMPARE(recorder.all, patternOf(3, 100));
    // The caller's arguments change only when a call succeeds, even if part of the answer was
    // received.
    QCOMPARE(args, (QVariantList{5, 100, 3, QVariant()}));

    // Raised before the first two pieces are out, it is an error answer like any other.
    link.Open();
    // Here the second piece raises. Nothing has been sent yet, because the server needs a second
    // piece to know that it will stream, so an error answer is still possible and the link stays
    // open.
    args = {5, 100, 1, QVariant()};
    QCOMPARE(raisedBy([&] { link.Call(u"stream"_s, args, &recorder, &sunk); }, &text), u"remote"_s);
    QCOMPARE(text, u"the source broke"_s);
    QVERIFY(link.Connected());
}

// A request that has begun must arrive whole in time; a connection that sends nothing is
// not held to that time, and other clients are served meanwhile.
void tst_RpcServer::startedRequestMustArriveInTime()
{
    RpcServer::Limits limits;
    limits.transferMs = 300;
    // Replaces the server from init() with one that has the short limit, before any client
    // connects.
    listen(limits);
    QTcpSocket idle;
    QTcpSocket slow;
    for (QTcpSocket *s : {&idle, &slow}) {
        s->connectToHost(QHostAddress::LocalHost, m_server->port());
        QVERIFY(s->waitForConnected(WaitMs));
    }
    QElapsedTimer timer;
    timer.start();
    // With three bytes held back the request has begun but cannot be completed, which starts its
    // time limit.
    slow.write(CreateFrame.left(CreateFrame.size() - 3));
    TSocketConnection link;
    point(link);
    // This client opens and calls while the slow request is still pending, so the server is not
    // waiting on that one connection.
    link.Open();
    QVariantList args{3};
    QCOMPARE(link.Call(u"echo"_s, args), QVariant(qint64(3)));
    QVERIFY(slow.waitForDisconnected(WaitMs));
    // The clock started before the write, so an earlier end would mean a cut without regard to the
    // limit. 250 leaves 50 ms of play below the 300 ms.
    QCOMPARE_GE(timer.elapsed(), 250);

    QCOMPARE(idle.state(), QAbstractSocket::ConnectedState);
    // The idle connection has been silent for longer than the limit and must still get a normal
    // answer.
    idle.write(CreateFrame);
    QVERIFY(idle.waitForReadyRead(WaitMs));
    QCOMPARE(idle.readAll(), frameOf({{u"ok"_s, true}}));
}

// A connection that has not begun within the handshake time is closed; one that has begun
// may then wait between requests as long as it likes.
void tst_RpcServer::silentConnectionClosedAtDeadline()
{
    RpcServer::Limits limits;
    limits.handshakeMs = 300;
    listen(limits);
    TSocketConnection link;
    point(link);
    link.Open();
    QElapsedTimer timer;
    timer.start();
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(silent.waitForConnected(WaitMs));
    QVERIFY(silent.waitForDisconnected(5000)); // well before the default deadline
    QCOMPARE_GE(timer.elapsed(), 250);
    QVariantList args{4};
    QCOMPARE(link.Call(u"echo"_s, args), QVariant(qint64(4)));
}

// With no descriptor left, waiting connections are closed and the server goes on.
void tst_RpcServer::outOfDescriptors()
{
    // The client sockets are made in advance, because none can be opened once the limit is
    // lowered.
    std::vector<int> sockets;
    for (int i = 0; i < 3; ++i)
        sockets.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Runs on an early return from a failed check too. With the limit still lowered, the tests
    // that follow could not open anything.
    const auto restore = qScopeGuard([&] {
        ::setrlimit(RLIMIT_NOFILE, &saved);
        for (int fd : sockets)
            ::close(fd);
    });
    // The lowest free descriptor is the limit: none can be opened.
    const int lowest = ::dup(0);
    // dup() returns the lowest free number, so all the numbers below it are in use.
    QVERIFY(lowest >= 0);
    ::close(lowest);
    rlimit low = saved;
    // The limit is one more than the highest number allowed. If 23 is the lowest free one, a limit
    // of 23 permits only 0 to 22, which are all taken. The hard limit stays as it was, so the
    // process may raise the soft one again.
    low.rlim_cur = rlim_t(lowest);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // Confirms that the shortage is real before the server is tested under it.
    QCOMPARE(::dup(0), -1);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_server->port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int fd : sockets) {
        // The kernel completes the handshake for the listening socket by itself, so connecting
        // works although the server cannot accept yet.
        QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
        // The server has to close the waiting connection. Left in the queue, it would keep the
        // listener ready and the client without any answer.
        QVERIFY(endedByServer(fd));
    }

    ::setrlimit(RLIMIT_NOFILE, &saved);
    // This link needs a descriptor of its own, so it is made only after the limit is back.
    TSocketConnection link;
    point(link);
    link.Open();
    QVariantList args{4};
    QCOMPARE(link.Call(u"echo"_s, args), QVariant(qint64(4)));
}

// The peak memory of this process, in bytes; reset() starts it again from what is in use.
static qint64 peakMemory(bool reset = false)
{
    // Writing 5 to clear_refs makes the kernel restart VmHWM from the memory in use now.
    if (reset) {
        QFile clear(u"/proc/self/clear_refs"_s);
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
    }
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // From "VmHWM:   20480 kB" the six characters of the key are cut and 20480 is read, which
        // is 20971520 bytes. If the file or the line is missing, the result is -1.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// A frame of nulls, each of which would cost a whole QVariant, is refused within a small
// multiple of its size: here the sender's copy, the socket's, the server's and its budget.
void tst_RpcServer::nullsCostLittleMemory()
{
    const QByteArray body = QByteArray::fromHex("a3") + QCborValue(u"op"_s).toCbor() + QCborValue(u"call"_s).toCbor()
                            + QCborValue(u"method"_s).toCbor() + QCborValue(u"echo"_s).toCbor()
                            + QCborValue(u"args"_s).toCbor() + QByteArray::fromHex("9f")
                            + QByteArray(16 << 20, char(0xf6)) + QByteArray::fromHex("ff");
    char header[4];
    qToBigEndian(quint32(body.size()), header);
    const QByteArray frame = QByteArray(header, 4) + body;
    const qint64 before = peakMemory(true);
    QVERIFY(before > 0);
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(raw.waitForConnected(WaitMs));
    raw.write(CreateFrame + frame);
    QVERIFY(raw.waitForDisconnected(WaitMs));
    const qint64 grown = peakMemory() - before;
    qInfo("a frame of %lld nulls: peak memory grew by %lld MiB", qint64(16 << 20), grown >> 20);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) // the sanitizers' shadow memory would be counted too
    QCOMPARE_LT(grown, 16 * frame.size());
#endif
}

QTEST_GUILESS_MAIN(tst_RpcServer)
#include "tst_rpcserver.moc"
