// The client connection against hand-made servers that misbehave on purpose.
#include "ScriptedPeer.h"
#include "Raised.h"
#include "rpc/SocketConnection.h"
#include "rpc/Wire.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QSemaphore>
#include <QElapsedTimer>
#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

// The opening message carries both strings, and requestsOnTheWire compares them with what the peer
// received.
const QString Guid = u"{383E558D-664F-8514-20FD-E46BD1ED997B}"_s;
const QString Name = u"QvWMSServer.QvWMSService"_s;

// Fills in everything Open needs, so it has to run first. The port is known only once the peer
// exists. Tests that provoke a timeout overwrite the two-second bounds after this call, because
// calling it later would put them back.
void point(TSocketConnection &link, const ScriptedPeer &peer)
{
    link.Address = u"127.0.0.1"_s;
    link.Port = peer.port();
    link.ServerName = Name;
    link.ServerGUID = Guid;
    link.connectTimeoutMs = 2000;
    link.callTimeoutMs = 2000;
}

QByteArray cbor(const QCborValue &v)
{
    return v.toCbor();
}

// Builds the four-byte big-endian length that precedes a framed message, without a body, so a test
// can announce a length it does not honour. header(100) gives 00 00 00 64.
QByteArray header(quint32 length)
{
    char bytes[4];
    qToBigEndian(length, bytes);
    return QByteArray(bytes, 4);
}

// fromHex skips characters that are not hex digits, so the spaces in longer literals only separate
// CBOR items for the reader.
QByteArray hex(const char *digits)
{
    return QByteArray::fromHex(digits);
}

} // namespace

// Qt Test runs the private slots, and a slot ending in _data supplies the rows for the slot of the
// same name. Peers and links are locals of each test, so no connection carries over from one row
// to the next.
class tst_SocketConnection final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requestsOnTheWire();
    void otherEncodings_data();
    void otherEncodings();
    void badAnswer_data();
    void badAnswer();
    void decodingKeepsToTheDeadline();
    void streamedAnswer();
    void answersInOneReceive();
    void requestNeverRead();
    void argumentsComeBack_data();
    void argumentsComeBack();
    void endlessStream_data();
    void endlessStream();
};

// The client's messages, read back by Qt's own CBOR decoder.
void tst_SocketConnection::requestsOnTheWire()
{
    // The script is the server's half of the conversation and must keep step with the client: the
    // opening is accepted, the call is read, and then the answer goes out.
    ScriptedPeer peer([](ScriptedPeer &p, QTcpSocket &s) {
        p.acceptCreate(s);
        p.readRequest(s);
        ScriptedPeer::send(s, ScriptedPeer::frame(QCborMap{{u"result"_s, -7}, {u"args"_s, QCborArray{u"back"_s, 2.5}}}));
    });
    TSocketConnection link;
    point(link, peer);
    link.Open();
    // The explicit size keeps the zero byte in the byte array; without it the literal would end at
    // its first byte. The nested list makes the null, the bool and the bytes pass through array
    // encoding too.
    QVariantList args{u"SELECT 1"_s, QVariantList{QVariant(), true, QByteArray("\0\1", 2)}};
    QCOMPARE(link.Call(u"SelectData"_s, args), QVariant(qint64(-7)));
    QCOMPARE(args, (QVariantList{u"back"_s, 2.5}));

    const QList<QCborMap> seen = peer.received();
    // A failed QCOMPARE leaves the function, so the indexing below is reached only with both
    // messages present.
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0], (QCborMap{{u"op"_s, u"create"_s}, {u"server"_s, Name}, {u"guid"_s, Guid}}));
    // A null QVariant has to travel as CBOR null. A default-constructed QCborValue would be
    // undefined, which is a different value.
    const QCborArray sentArgs{u"SELECT 1"_s, QCborArray{QCborValue(nullptr), true, QByteArray("\0\1", 2)}};
    QCOMPARE(seen[1], (QCborMap{{u"op"_s, u"call"_s}, {u"method"_s, u"SelectData"_s}, {u"args"_s, sentArgs}}));
}

void tst_SocketConnection::otherEncodings_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QVariant>("result");

    // args is a complete key and value pair, but result is only the key, so each row supplies the
    // encoded value itself. The head a2 in the rows opens a map of two pairs.
    const QByteArray args = cbor(u"args"_s) + cbor(QCborArray{1});
    const QByteArray result = cbor(u"result"_s);
    const QByteArray large(64 * 1024, 'q');
    // bf opens a map without a count, and ff ends it.
    QTest::newRow("indefinite map") << hex("bf") + result + cbor(0) + args + hex("ff") << QVariant(qint64(0));
    QTest::newRow("indefinite args") << hex("a2") + result + cbor(0) + cbor(u"args"_s) + hex("9f01ff") << QVariant(qint64(0));
    // 7f opens a text in chunks: 62 6162 is "ab", 61 63 is "c", and ff ends it, giving "abc". The
    // next row splits the key the same way, into "res" and "ult".
    QTest::newRow("text in chunks") << hex("a2") + result + hex("7f6261626163ff") + args << QVariant(u"abc"_s);
    QTest::newRow("key in chunks") << hex("a27f6372657363756c74ff00") + args << QVariant(qint64(0));
    QTest::newRow("bytes in chunks") << hex("a2") + result + hex("5f41014102ff") + args << QVariant(QByteArray("\1\2", 2));
    // Eight bytes are spent on a 5 that fits in the head byte itself, so the reader may not insist
    // on the shortest form.
    QTest::newRow("wide integer head") << hex("a2") + result + hex("1b0000000000000005") + args << QVariant(qint64(5));
    // 3e00 has exponent 15, the bias, and fraction 512/1024, so it is 1.5. In the next row c400
    // has the sign set, exponent 17 and no fraction: -(2^2) = -4.
    QTest::newRow("half float") << hex("a2") + result + hex("f93e00") + args << QVariant(1.5);
    QTest::newRow("negative half float") << hex("a2") + result + hex("f9c400") + args << QVariant(-4.0);
    // A negative integer is stored as -1 - n. Here n is 0001869f = 99999, which gives -100000.
    QTest::newRow("negative integer, wide head") << hex("a2") + result + hex("3a0001869f") + args << QVariant(qint64(-100000));
    // The head counts UTF-8 bytes, not characters: 63 announces three bytes that make one
    // character.
    QTest::newRow("text beyond ASCII") << hex("a2") + result + hex("63e4b8ad") + args << QVariant(u"中"_s);
    QTest::newRow("text beyond ASCII in chunks") << hex("a2") + result + hex("7f63e4b8ad62c3a9ff") + args << QVariant(u"中é"_s);
    QTest::newRow("null") << hex("a2") + result + hex("f6") + args << QVariant();
    QTest::newRow("empty text") << hex("a2") + result + hex("60") + args << QVariant(u""_s);
    QTest::newRow("array of a null and a text beyond ASCII") << hex("a2") + result + hex("82f663e4b8ad") + args
                                                             << QVariant(QVariantList{QVariant(), u"中"_s});
    QTest::newRow("single float") << hex("a2") + result + hex("fa3fc00000") + args << QVariant(1.5);
    // The length in the head, 0x10000, must equal the size of large, 64 * 1024 = 65536.
    QTest::newRow("large bytes, wide head") << hex("a2") + result + hex("5b0000000000010000") + large + args << QVariant(large);
}

// Valid CBOR that our writers never produce is read all the same.
void tst_SocketConnection::otherEncodings()
{
    QFETCH(QByteArray, answer);
    QFETCH(QVariant, result);
    ScriptedPeer peer([answer](ScriptedPeer &p, QTcpSocket &s) {
        p.acceptCreate(s);
        p.readRequest(s);
        ScriptedPeer::send(s, ScriptedPeer::frame(answer));
    });
    TSocketConnection link;
    point(link, peer);
    link.Open();
    QVariantList args{u"sent"_s};
    const QVariant got = link.Call(u"SelectData"_s, args);
    QCOMPARE(got, result);
    // Null only where the answer said null, also inside an array.
    QCOMPARE(got.isNull(), result.isNull());
    if (result.typeId() == QMetaType::QVariantList) {
        // The comparison of got with result has already passed, so both lists have the same length
        // and at(i) stays in range.
        const QVariantList expected = result.toList(), elements = got.toList();
        for (qsizetype i = 0; i < expected.size(); ++i)
            QCOMPARE(elements.at(i).isNull(), expected.at(i).isNull());
    }
    // The sent text has been replaced by the answer's 1, and the link is still open, so the
    // unusual form was not treated as an error.
    QCOMPARE(args, QVariantList{qint64(1)});
    QVERIFY(link.Connected());
}

void tst_SocketConnection::badAnswer_data()
{
    QTest::addColumn<bool>("duringCall"); // else in answer to the opening
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("thenClose");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("text"); // checked when given

    const QByteArray args = cbor(u"args"_s) + cbor(QCborArray{1});
    const QByteArray result = cbor(u"result"_s);
    // Prefixes the pairs with a map head and frames the whole. The count n is put in the low bits
    // of the head byte, which works for n up to 23; map(2, ...) starts with a2.
    auto map = [](int n, const QByteArray &items) { return ScriptedPeer::frame(char(0xa0 + n) + items); };
    // The pairs of a correct answer without their map head, so rows can add a pair, append a byte
    // or cut the end.
    const QByteArray valid = result + cbor(0) + args;

    // Answers to a call the client must refuse; "hex" pieces are raw CBOR.
    const auto invalid = [](const char *name, const QByteArray &answer) {
        // The peer leaves the connection open for these rows, so the refusal must come from
        // reading the bytes. A client that merely waited for more would end in "socket" instead of
        // "interpreter".
        QTest::addRow("call: %s", name) << true << answer << false << u"interpreter"_s << QString();
    };
    invalid("garbage", ScriptedPeer::frame("hello"));
    invalid("empty frame", ScriptedPeer::frame(QByteArray()));
    invalid("not a map", ScriptedPeer::frame(cbor(QCborArray{1})));
    invalid("args missing", map(1, result + cbor(0)));
    invalid("args not an array", map(2, result + cbor(0) + cbor(u"args"_s) + cbor(1)));
    // badAnswer sends one argument, so an empty array does not match the call.
    invalid("args of another count", map(2, result + cbor(0) + cbor(u"args"_s) + cbor(QCborArray{})));
    invalid("opening answer", map(1, cbor(u"ok"_s) + cbor(true)));
    invalid("unknown key", map(3, valid + cbor(u"x"_s) + cbor(1)));
    invalid("duplicate key", map(3, valid + result + cbor(1)));
    invalid("key not text", map(2, cbor(1) + cbor(0) + args));
    invalid("error not text", map(1, cbor(u"error"_s) + cbor(1)));
    invalid("trailing byte", ScriptedPeer::frame(char(0xa2) + valid + char(0)));
    // The frame's length fits the shortened body, so the frame is complete and only the item
    // inside it ends early.
    invalid("item cut short", ScriptedPeer::frame(char(0xa2) + valid.chopped(1)));
    // c3 starts a two-byte sequence, but 28 is no continuation byte. Two rows further on, ed a0 80
    // would encode U+D800, a surrogate, which UTF-8 does not allow.
    invalid("invalid utf-8", map(2, result + hex("62c328") + args));
    invalid("invalid utf-8 in a chunk", map(2, result + hex("7f62c328ff") + args));
    invalid("surrogate in utf-8", map(2, result + hex("63eda080") + args));
    invalid("chunk of another type", map(2, result + hex("7f4161ff") + args));
    // 1f combines the integer type with the marker for indefinite length, which only strings,
    // arrays and maps can have. 1c in the next row uses a length code that CBOR reserves.
    invalid("indefinite integer", map(2, result + hex("1f") + args));
    invalid("reserved head", map(2, result + hex("1c") + args));
    invalid("break outside an item", map(2, result + hex("ff") + args));
    invalid("two-byte simple value", map(2, result + hex("f820") + args));
    invalid("map value", map(2, result + cbor(QCborMap{}) + args));
    invalid("tagged value", map(2, result + hex("c100") + args));
    invalid("undefined value", map(2, result + hex("f7") + args));
    invalid("integer beyond 64-bit signed", map(2, result + hex("1bffffffffffffffff") + args));
    // -1 - 2^63 is exactly one below the smallest qint64.
    invalid("negative beyond 64-bit signed", map(2, result + hex("3b8000000000000000") + args));
    // The announced length is 16 short of 2^32, so adding an offset to it in 32 bits could wrap
    // round and appear to fit. Only three bytes of the string follow.
    invalid("string longer than the frame", map(2, result + hex("5afffffff0616263") + args));
    invalid("nested string longer than the frame", map(2, result + hex("815afffffff0616263") + args));
    invalid("large string cut short", map(2, result + hex("5a00100000") + QByteArray(100, 'x') + args));
    // The count is 2^56 - 1, far more elements than the frame has bytes, so it must be refused
    // before anything is reserved for it.
    invalid("array count beyond the frame", map(2, result + hex("9b00ffffffffffffff") + args));
    // Each 81 is an array of one element, so the 0 lies inside MaxDepth + 1 arrays.
    invalid("arrays nested one too deep", map(2, result + QByteArray(Wire::MaxDepth + 1, char(0x81)) + cbor(0) + args));
    // Only the header is sent, one byte above 256 MiB. The refusal has to rest on the length
    // alone, since no body ever comes.
    invalid("length above the limit", header(256u * 1024 * 1024 + 1));
    // Streamed answers: the mark, then the arguments with a byte string in pieces.
    const QByteArray streamed = hex("ffffffff a2") + cbor(u"args"_s) + hex("81 5f");
    const QByteArray streamEnd = hex("ff") + result + cbor(0);
    // The second piece announces ten bytes and brings two before the close. With no frame length
    // to contradict, this is a lost connection, unlike the item cut short inside a complete frame.
    QTest::newRow("call: streamed, piece cut in the middle, then closed") << true << streamed + hex("4401020304 4a0102") << true << u"socket"_s << QString();
    // 0x10000001 is 268435457, one above the limit, and the piece is refused from its head after
    // only 100 bytes. The %1 is filled with the peer's port in badAnswer.
    QTest::newRow("call: streamed, piece longer than the limit") << true << streamed + hex("5a10000001") + QByteArray(100, 'x') << false << u"interpreter"_s
                                                               << u"127.0.0.1:%1的应答无效：分段长268435457字节，超过268435456字节的上限"_s;
    QTest::newRow("call: streamed, piece of another type") << true << streamed + hex("4101 6161") + streamEnd << false << u"interpreter"_s << QString();
    // After the break the array of one is complete, so 00 stands where the map's next key belongs.
    QTest::newRow("call: streamed, bytes follow the break") << true << streamed + hex("4101") + hex("ff 00") + result + cbor(0) << false << u"interpreter"_s << QString();
    QTest::newRow("call: streamed, args of another count") << true << hex("ffffffff a2") + cbor(u"args"_s) + hex("82 5f 4101 ff 01") + result + cbor(0) << false << u"interpreter"_s << QString();
    // The content is a correct opening answer; the streaming mark alone makes it unacceptable
    // here.
    QTest::newRow("open: streamed") << false << hex("ffffffff a1") + cbor(u"ok"_s) + cbor(true) << true << u"interpreter"_s << QString();
    // Hostile answers are refused at once, within the call's bound and the message's budget.
    QByteArray keys;
    quint32 keyCount = 0;
    // The keys are all different, so the refusal cannot come from the duplicate check. The loop
    // also counts them, because the map head and the expected text need the exact number.
    for (; keys.size() < 1024 * 1024; ++keyCount)
        keys += cbor(u"k%1"_s.arg(keyCount)) + cbor(0);
    // ba announces a map whose count follows in four big-endian bytes, written from the second
    // byte on.
    char countHead[5] = {char(0xba)};
    qToBigEndian(keyCount, countHead + 1);
    // A null is one byte on the wire but a whole QVariant in a list, so the decoded form is many
    // times the size of the message.
    const QByteArray nulls(1024 * 1024, char(0xf6));
    const QString tooMuch = u"127.0.0.1:%1的应答无效：消息所需的内存超出其大小允许的范围"_s;
    QTest::newRow("call: a mebibyte of keys")
        << true << ScriptedPeer::frame(QByteArray(countHead, 5) + keys) << false << u"interpreter"_s
        << u"127.0.0.1:%1的应答无效：消息有"_s + QString::number(keyCount)
               + u"个键，多于应有的个数"_s;
    // Without a count there is nothing to refuse in advance, so the first key, "k0", is the one
    // reported.
    QTest::newRow("call: a mebibyte of keys, no count")
        << true << ScriptedPeer::frame(hex("bf") + keys + hex("ff")) << false << u"interpreter"_s
        << u"127.0.0.1:%1的应答无效：意外的键“k0”"_s;
    // 9a 00100000 announces 1048576 elements, exactly the number of nulls that follow. The next
    // row gives no count, so there the excess shows only while elements are being read.
    QTest::newRow("call: a mebibyte of nulls")
        << true << map(2, result + hex("9a00100000") + nulls + args) << false << u"interpreter"_s << tooMuch;
    QTest::newRow("call: a quarter mebibyte of nulls, no count")
        << true << map(2, result + hex("9f") + nulls.left(256 * 1024) + hex("ff") + args) << false
        << u"interpreter"_s << tooMuch;
    QTest::newRow("call: frame cut short, then closed") << true << header(100) + QByteArray(10, 'x') << true << u"socket"_s << QString();
    // An empty answer sends nothing, so this row and the next differ only in how the wait ends: by
    // the close or by the timeout.
    QTest::newRow("call: closed without answer") << true << QByteArray() << true << u"socket"_s << QString();
    QTest::newRow("call: no answer in time") << true << QByteArray() << false << u"socket"_s << QString();

    // The server's own error text must reach the caller unchanged.
    QTest::newRow("open: refused by the server") << false << ScriptedPeer::frame(QCborMap{{u"error"_s, u"no such object"_s}}) << true << u"socket"_s << u"no such object"_s;
    QTest::newRow("open: garbage") << false << ScriptedPeer::frame("junk") << true << u"interpreter"_s << QString();
    QTest::newRow("open: ok is false") << false << ScriptedPeer::frame(QCborMap{{u"ok"_s, false}}) << true << u"interpreter"_s << QString();
    QTest::newRow("open: call answer") << false << map(2, valid) << true << u"interpreter"_s << QString();
    QTest::newRow("open: closed") << false << QByteArray() << true << u"socket"_s << QString();
    QTest::newRow("open: no answer in time") << false << QByteArray() << false << u"socket"_s << u"无法连接到127.0.0.1:%1：服务器300毫秒内没有应答"_s;
}

// An answer the client cannot trust closes the link; none of them crashes.
void tst_SocketConnection::badAnswer()
{
    QFETCH(bool, duringCall);
    QFETCH(QByteArray, answer);
    QFETCH(bool, thenClose);
    QFETCH(QString, error);
    QFETCH(QString, text);
    ScriptedPeer peer([=](ScriptedPeer &p, QTcpSocket &s) {
        // In a call row the opening is accepted first and readRequest takes the call. Otherwise
        // readRequest takes the opening itself, so answer lands on the step under test.
        if (duringCall)
            p.acceptCreate(s);
        p.readRequest(s);
        ScriptedPeer::send(s, answer);
        if (thenClose)
            s.disconnectFromHost();
    });
    TSocketConnection link;
    point(link, peer);
    // Replaces the two seconds set by point, which keeps the silent rows short. The expected text
    // of "open: no answer in time" names these 300 milliseconds.
    link.connectTimeoutMs = 300;
    link.callTimeoutMs = 300;
    if (duringCall)
        link.Open();
    // Created after Open, so the signal for connecting is not counted. A failed call then gives
    // one change, the drop, and a failed opening gives none because the link was never up.
    QSignalSpy changed(&link, &TSocketConnection::connectedChanged);
    QVariantList args{1};
    QString message;
    // raisedBy gives the kind of error and stores its text in message. The cast to void gives both
    // branches of the conditional the same type.
    QCOMPARE(raisedBy([&] { duringCall ? void(link.Call(u"Open_SP"_s, args)) : link.Open(); }, &message), error);
    QVERIFY(!message.isEmpty());
    if (!text.isEmpty())
        QCOMPARE(message, text.arg(peer.port()));
    QVERIFY(!link.Connected());
    QCOMPARE(changed.size(), duringCall ? 1 : 0);
    // A failed call must leave the caller's arguments alone, even when the answer held a readable
    // args array.
    QCOMPARE(args, QVariantList{1});
}

namespace {

class Collector final : public Wire::PieceSink {
public:
    // The view is copied into all at once, so the collected bytes show the order and completeness
    // of the pieces.
    void piece(QByteArrayView bytes) override { all += bytes; }
    QByteArray all;
};

} // namespace

// Valid CBOR our server never writes: the result first, pieces of every head width, text in
// chunks beside them; the bytes after the answer are the next answer's.
void tst_SocketConnection::streamedAnswer()
{
    const QByteArray second = ScriptedPeer::frame(QCborMap{{u"result"_s, 9}, {u"args"_s, QCborArray{1}}});
    ScriptedPeer peer([second](ScriptedPeer &p, QTcpSocket &s) {
        p.acceptCreate(s);
        p.readRequest(s);
        // The five pieces have heads of one, two, three, five and nine bytes and carry 01,
        // nothing, ab, cd and ef, which makes 01abcdef. The empty piece must not end the string.
        // The three ff close the byte string, the array and the map, and the second answer follows
        // directly.
        ScriptedPeer::send(s, hex("ffffffff bf") + cbor(u"result"_s) + hex("7f 6161 6162 ff") + cbor(u"args"_s) + hex("9f 5f 4101 5800 590001ab 5a00000001cd")
                                  + hex("5b0000000000000001ef ff ff ff") + second);
        p.readRequest(s);
    });
    TSocketConnection link;
    point(link, peer);
    link.Open();
    QVariantList args{u"sent"_s};
    Collector sink;
    // Starts at a value other than the expected 0, so the check below proves that Call wrote it.
    int sunk = -2;
    QCOMPARE(link.Call(u"SelectData"_s, args, &sink, &sunk), QVariant(u"ab"_s));
    QCOMPARE(sink.all, hex("01abcdef"));
    QCOMPARE(sunk, 0);
    // The bytes went to the sink, so the argument itself comes back as an empty byte array.
    QCOMPARE(args, QVariantList{QByteArray()});
    args = {u"again"_s};
    // One byte too many or too few taken from the streamed answer would shift the start of this
    // frame and spoil its length.
    QCOMPARE(link.Call(u"SelectData"_s, args), QVariant(qint64(9)));
}

// Two answers that arrive together: the first is read in place, and the second is still
// there, whole, for the next call.
void tst_SocketConnection::answersInOneReceive()
{
    ScriptedPeer peer([](ScriptedPeer &p, QTcpSocket &s) {
        p.acceptCreate(s);
        p.readRequest(s);
        const auto answer = [](int result, const QString &arg) {
            return ScriptedPeer::frame(QCborMap{{u"result"_s, result}, {u"args"_s, QCborArray{arg}}});
        };
        // Both frames go out in one send, before the second request exists. The script then only
        // reads that request and adds no answer.
        ScriptedPeer::send(s, answer(1, u"first"_s) + answer(2, u"second"_s));
        p.readRequest(s);
    });
    TSocketConnection link;
    point(link, peer);
    link.Open();
    QVariantList args{u"sent"_s};
    QCOMPARE(link.Call(u"SelectData"_s, args), QVariant(qint64(1)));
    QCOMPARE(args, QVariantList{u"first"_s});
    QCOMPARE(link.Call(u"SelectData"_s, args), QVariant(qint64(2)));
    QCOMPARE(args, QVariantList{u"second"_s});
}

// A request the server never reads fills the socket: the send waits, bounded by the call's
// time, and the link is given up.
void tst_SocketConnection::requestNeverRead()
{
    // Declared before the peer, whose script holds a reference to it, so it is destroyed after the
    // peer.
    QSemaphore done;
    ScriptedPeer peer([&done](ScriptedPeer &p, QTcpSocket &s) {
        p.acceptCreate(s);
        // The ten seconds are a fallback: a failed check returns before done.release(), and the
        // script must still come to an end.
        done.tryAcquire(1, 10000); // holds the connection open, reading nothing
    });
    TSocketConnection link;
    point(link, peer);
    link.callTimeoutMs = 300;
    link.Open();
    // 64 MiB is meant to exceed what the socket buffers take while nobody reads, yet it stays
    // below the 256 MiB message limit, so the send itself is what stalls.
    QVariantList args{QByteArray(64 * 1024 * 1024, 'r')};
    QString text;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(raisedBy([&] { link.Call(u"UpdateQuery"_s, args); }, &text), u"socket"_s);
    // Generous compared with the 300 ms bound but well under the ten seconds the script may hold
    // on, so the client must have stopped waiting by itself.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY2(text.contains(u"300毫秒内没有应答"_s), qPrintable(text));
    QVERIFY(!link.Connected());
    done.release();
}

void tst_SocketConnection::argumentsComeBack_data()
{
    QTest::addColumn<QVariant>("sent");
    QTest::addColumn<QVariant>("back");
    // Whether the returned text must use the very same buffer as the text that was sent.
    QTest::addColumn<bool>("shared");
    QTest::newRow("unchanged text") << QVariant(u"select 1"_s) << QVariant(u"select 1"_s) << true;
    QTest::newRow("text of the same length") << QVariant(u"select 1"_s) << QVariant(u"select 2"_s) << false;
    QTest::newRow("text in other case") << QVariant(u"abc"_s) << QVariant(u"ABC"_s) << false;
    QTest::newRow("longer text") << QVariant(u"abc"_s) << QVariant(u"abcd"_s) << false;
    // Equal text does not imply a shared buffer: outside ASCII the value comes back as a new
    // string.
    QTest::newRow("text beyond ASCII") << QVariant(u"中文"_s) << QVariant(u"中文"_s) << false;
    QTest::newRow("text for a number") << QVariant(12) << QVariant(u"12"_s) << false;
}

// A by-reference argument comes back as the answer has it; one the server left as it was
// is the caller's own text again, with no copy.
void tst_SocketConnection::argumentsComeBack()
{
    QFETCH(QVariant, sent);
    QFETCH(QVariant, back);
    QFETCH(bool, shared);
    ScriptedPeer peer([back](ScriptedPeer &p, QTcpSocket &s) {
        p.acceptCreate(s);
        p.readRequest(s);
        ScriptedPeer::send(s, ScriptedPeer::frame(QCborMap{{u"result"_s, 0},
                                                           {u"args"_s, QCborArray{QCborValue::fromVariant(back)}}}));
    });
    TSocketConnection link;
    point(link, peer);
    link.Open();
    QVariantList args{sent};
    // The copied list shares the string data with args and keeps the original buffer alive, so a
    // newly made string cannot end up at the same address.
    const QVariantList before = args;
    link.Call(u"SelectData"_s, args);
    QCOMPARE(args, QVariantList{back});
    // Compares addresses, not contents. toString on a variant that holds a QString returns a
    // string sharing its buffer, so the pointers are equal only if no copy was made.
    QCOMPARE(args[0].toString().constData() == before[0].toString().constData(), shared);
}

void tst_SocketConnection::endlessStream_data()
{
    QTest::addColumn<bool>("sink");
    QTest::newRow("held") << false;
    QTest::newRow("sunk") << true;
}

// Pieces that never end are stopped by the call's bound, held or sunk.
void tst_SocketConnection::endlessStream()
{
    QFETCH(bool, sink);
    ScriptedPeer peer([](ScriptedPeer &p, QTcpSocket &s) {
        p.acceptCreate(s);
        p.readRequest(s);
        // Opens the array and its byte string and never closes them, so the client can always
        // expect another piece.
        s.write(hex("ffffffff a2") + cbor(u"args"_s) + hex("81 5f"));
        // Small pieces: a fast machine must not reach the size bound before the time bound.
        const QByteArray piece = hex("590400") + QByteArray(1024, 'p');
        // Runs until the client drops the connection. Waiting after each write keeps the pieces
        // from piling up in the socket's own buffer.
        while (s.state() == QAbstractSocket::ConnectedState) {
            s.write(piece);
            s.waitForBytesWritten(1000);
        }
    });
    TSocketConnection link;
    point(link, peer);
    link.callTimeoutMs = 300;
    link.Open();
    QVariantList args{1};
    Collector collector;
    QString text;
    QCOMPARE(raisedBy([&] { link.Call(u"SelectData"_s, args, sink ? &collector : nullptr, nullptr); }, &text), u"socket"_s);
    QVERIFY2(text.contains(u"300毫秒内没有应答"_s), qPrintable(text));
    QVERIFY(!link.Connected());
    // Without a sink the collector was never passed and stays empty; with one, pieces must have
    // arrived before the time ran out, not only after a complete answer.
    QCOMPARE(collector.all.isEmpty(), !sink);
}

// Reading an answer stops when the call's time is up, however much of it is left.
void tst_SocketConnection::decodingKeepsToTheDeadline()
{
    // decodeReply takes the message without its length header, so the body is not framed.
    const QByteArray body = cbor(QCborMap{{u"result"_s, QCborArray::fromVariantList(QVariantList(5000, 0))},
                                          {u"args"_s, QCborArray{}}});
    QString message;
    try {
        // A deadline of zero has already expired. If nothing is thrown, message stays empty and
        // the comparison below fails.
        Wire::decodeReply(QByteArray(body), QDeadlineTimer(0));
    } catch (const EInterpreterError &e) {
        message = e.message();
    }
    QCOMPARE(message, u"读取消息的时间超过了调用允许的时间"_s);
    // The same bytes decode in full when there is time, so the deadline alone caused the refusal
    // above.
    QCOMPARE(Wire::decodeReply(QByteArray(body), QDeadlineTimer(60000)).result.toList().size(), 5000);
}

// Runs the tests under a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(tst_SocketConnection)
#include "tst_socketconnection.moc"
