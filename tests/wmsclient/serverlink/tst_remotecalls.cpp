// The three remote calls against the real application server and a scripted peer.
#include "FakePeer.h"

#include "support/DialogRecorder.h"
#include "support/ShellFixture.h"
#include "support/TestMain.h"

#include "data/DataPacket.h"
#include "data/DataSet.h"
#include "platform/Errors.h"
#include "platform/StringRules.h"
#include "wmsclient/cache/CacheCopy.h"
#include "wmsclient/serverlink/RemoteCalls.h"
#include "wmsclient/serverlink/WMSDMServer.h"

#include <QCborArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <atomic>
#include <csignal>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// The two texts tell two failures apart. A call begun while the link is down raises offlineText
// and sends nothing, while a call whose answer breaks off or cannot be read raises catastrophic
// and leaves the link closed. The tests compare the whole text, so a changed wording has to be
// changed in these constants too.
const QString offlineText = u"系统处于离线状态，稍后系统将进行连接..."_s;
const QString catastrophic = u"灾难性故障，请立即与管理员取得联系！"_s;
// Fills the argument slots of scripted answers that carry no value. It also matches what Open_SP
// sends as the last element of its name and value arrays.
const QCborValue nil(QCborValue::Null);

// Serves as a test data column, so that one test body can run the same check through different
// calls.
enum class Method { SelectData, UpdateQuery, OpenSP, SelectDataToFile };

// Maps a data row's method to the real call. OpenSP takes sql as the procedure name and is the
// only case that uses params. UpdateQuery and SelectDataToFile never receive data, so an unchanged
// data set proves something only for the other two. The final -1 is reached only by a value
// outside the enumeration.
int callRemote(Method method, TDataSet &data, const QString &sql, const QList<TSP_Param> &params = {})
{
    switch (method) {
    case Method::SelectData:
        return RemoteSelectData(data, sql);
    case Method::UpdateQuery:
        return RemoteUpdateQuery(sql);
    case Method::OpenSP:
        return RemoteOpenSP(data, sql, params);
    case Method::SelectDataToFile: {
        // The cache copy's way: the packet goes to a file that is dropped uncommitted here.
        QTemporaryDir folder;
        // The writer has to be declared after the folder: locals are destroyed in reverse order,
        // so the writer is gone before the directory under it is removed.
        PacketFile::Writer file(folder.filePath(u"T.dat"_s));
        return RemoteSelectDataTo(file, sql);
    }
    }
    return -1;
}

// The text a call raised, or empty when it returned.
QString errorOf(const std::function<void()> &call)
{
    // Only Exception and its subclasses become text. Any other exception type passes through and
    // fails the running test.
    try {
        call();
    } catch (const Exception &error) {
        return error.message();
    }
    return {};
}

// Gives the data set a recognisable old state of one field "Before" and two rows. Tests that
// expect no change look for exactly this: the same bytes, a record count of 2, or "Before" still
// at index 0.
void fill(TDataSet &data)
{
    data.SetData(DataPacket::encode({{u"Before"_s, FieldType::String, 10}}, {{u"kept"_s}, {u"too"_s}}));
}

// One column and one row are enough to tell this packet from the content of fill(), which has two
// rows under another field name.
QByteArray packet(const QString &column, const QString &value)
{
    return DataPacket::encode({{column, FieldType::String, 40}}, {{value}});
}

// Builds a complete, framed answer. The position in args matters: a select finds its packet at
// index 1, after the statement's slot, and Open_SP finds it at index 3, after the name and the two
// arrays.
QByteArray answer(const QCborValue &result, const QCborArray &args)
{
    return FakePeer::frame(QCborValue(QCborMap{{u"result"_s, result}, {u"args"_s, args}}));
}

// A SelectData answer streamed as our server streams it: the arguments first with the packet
// in the given pieces, then the result.
QByteArray streamedAnswer(const QString &sql, const QList<QByteArray> &pieces, int code)
{
    // Written by hand because the packet has to be split into chunks. ffffffff stands where a
    // frame has its length. In CBOR a2 opens a map of two pairs, 82 an array of two elements and
    // 5f a byte string of open length, whose chunks follow. fromHex skips the blank.
    QByteArray out = QByteArray::fromHex("ffffffff a2") + QCborValue(u"args"_s).toCbor() + QByteArray::fromHex("82")
                     + QCborValue(sql).toCbor() + QByteArray::fromHex("5f");
    // Each piece carries its own length head. A piece that is shortened before it gets here
    // therefore still gives a well-formed answer, and only the joined packet is damaged.
    for (const QByteArray &piece : pieces)
        out += QCborValue(piece).toCbor();
    // The ff ends the chunked string. The array and the map were opened with counts, so they need
    // no end mark and the message is complete with the code.
    return out + QByteArray::fromHex("ff") + QCborValue(u"result"_s).toCbor() + QCborValue(code).toCbor();
}

// The process id of the server started by the fixture (its database path is unique).
qint64 serverPid(const AppServerFixture &server)
{
    // Searches the command lines under /proc and returns 0 when none holds the path. The caller
    // must check for 0 before it signals, because kill() with pid 0 addresses the caller's own
    // process group.
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        QFile cmdline(u"/proc/"_s + entry + u"/cmdline"_s);
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(server.databasePath().toUtf8()))
            return entry.toLongLong();
    }
    return 0;
}

// Returns the processor time used so far, in clock ticks, or -1 when the process is gone or its
// line is too short.
qint64 cpuTicks(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The command name stands in parentheses and may itself contain blanks or brackets, so
    // splitting starts after the last ')'. The first field is then the state, the third of the
    // whole line, which puts user time (14th) at index 11 and system time (15th) at index 12.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : -1;
}

} // namespace

// The macro specialises a Qt template and so must stand outside the unnamed namespace. It lets
// QFETCH and addColumn carry these types.
Q_DECLARE_METATYPE(Method)
Q_DECLARE_METATYPE(QList<TSP_Param>)

class TestRemoteCalls final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One server serves all tests that do not need their own. When a check fails in this slot, Qt
    // Test runs none of the test functions. The probe table is made once, so a test that uses it
    // has to clear it first.
    void initTestCase()
    {
        QString why;
        QVERIFY2(m_server.start({}, &why), qPrintable(why));
        QVERIFY(m_server.exec(u"create table probe(v text)"_s));
    }

    // Runs before every data row, not just before every function, so each row starts with a fresh
    // shell and an empty list of dialogs.
    void init()
    {
        m_shell = std::make_unique<ShellFixture>();
        m_dialogs = std::make_unique<DialogRecorder>();
    }

    // The remote calls must report by exception or code alone: one recorded dialog fails the row
    // and its text is printed. The objects are then released in reverse order of their creation.
    void cleanup()
    {
        QVERIFY2(m_dialogs->calls.isEmpty(), qPrintable(m_dialogs->texts().join(u'\n')));
        m_dialogs.reset();
        m_shell.reset();
    }

    void resultCodes_data()
    {
        QTest::addColumn<Method>("method");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // The position in the list is the code, so the order must not change. The loop makes the
        // rows for 0 to 8 from it, while 9 and -1 lie outside on either side and get the undefined
        // text.
        const QStringList messages{
            u"成功"_s,
            u"连接WMS数据库失败！"_s,
            u"查询语句发生错误！"_s,
            u"执行SQL语句时发生错误！"_s,
            u"执行批量数据时发生错误！"_s,
            u"此单据被其他用户锁定！"_s,
            u"无法解锁其他用户独占方式！"_s,
            u"客户端和服务器端数据不同步"_s,
            u"执行存储过程发生错误！请立即与管理员联系！"_s,
        };
        const QString undefined = u"其他未定义的错误！"_s;
        for (int code = 0; code < int(messages.size()); ++code)
            QTest::addRow("select %d", code) << Method::SelectData << code << messages.at(code);
        QTest::newRow("select 9") << Method::SelectData << 9 << undefined;
        QTest::newRow("select -1") << Method::SelectData << -1 << undefined;
        QTest::newRow("update 0") << Method::UpdateQuery << 0 << messages.at(0);
        QTest::newRow("update 3") << Method::UpdateQuery << 3 << messages.at(3);
        QTest::newRow("update -1") << Method::UpdateQuery << -1 << undefined;
    }

    // Codes come back as they are; only code 0 replaces the data set; events run after each call.
    void resultCodes()
    {
        QFETCH(Method, method);
        QFETCH(int, code);
        QFETCH(QString, message);
        TWMSDMSERVER *module = connectTo(m_server.port());
        TDataSet data;
        fill(data);
        const QByteArray before = data.Data();
        bool queuedRan = false;
        // Posted after connectTo, so that connecting cannot run it. The test never returns to the
        // event loop, so queuedRan can only become true if the remote call itself processes
        // pending events.
        QMetaObject::invokeMethod(this, [&] { queuedRan = true; }, Qt::QueuedConnection);

        // The server's wms_result(n) fails the statement on purpose and answers n without data.
        const QString sql = code == 0 ? u"select 0 as code"_s : u"select wms_result(%1) as code"_s.arg(code);
        QCOMPARE(callRemote(method, data, sql), code);
        QCOMPARE(ResultMessage(code), message);
        QVERIFY(queuedRan);
        QVERIFY(module->SocketServer->Connected());
        // "update 0" belongs in the other branch: its code is 0, but an update has no data set to
        // replace.
        if (method == Method::SelectData && code == 0) {
            QCOMPARE(data.Fields().size(), 1);
            QCOMPARE(data.Fields().first().name.toLower(), u"code"_s);
        } else {
            QCOMPARE(data.Data(), before);
            QCOMPARE(data.RecordCount(), 2);
        }
    }

    // Old and new content both have two rows, so the record count alone would not show a
    // replacement. The new field list, the 3 in the second row and the missing "Before" do. Asking
    // for "second" also shows that field names are found regardless of case.
    void selectReplacesRowsAndFields()
    {
        connectTo(m_server.port());
        TDataSet data;
        fill(data);
        QCOMPARE(RemoteSelectData(data, u"select 'a' as First, 2 as Second union all select 'b', 3"_s), 0);
        QCOMPARE(data.Fields().size(), 2);
        QCOMPARE(data.Fields().at(0).name, u"First"_s);
        QCOMPARE(data.RecordCount(), 2);
        data.First();
        data.Next();
        QCOMPARE(data.FieldByName(u"second"_s).AsInteger(), 3);
        QCOMPARE(data.FieldIndex(u"Before"_s), -1);
    }

    // A value from outside stays a value: it comes back as written and the statement is unchanged.
    void hostileValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("quote") << u"O'Brien"_s;
        QTest::newRow("closing the literal") << u"x'); drop table probe; --"_s;
        QTest::newRow("always true") << u"' or '1'='1"_s;
        QTest::newRow("only quotes") << u"''''"_s;
        QTest::newRow("backslash") << u"\\'"_s;
        QTest::newRow("comment") << u"/* '*/ --"_s;
        QTest::newRow("chinese and controls") << u"仓库'一\n\t号"_s;
    }

    // The value goes through QuotedStr twice, into the insert and into the where clause. Finding
    // exactly one row with the same text shows that both literals held the value whole.
    void hostileValues()
    {
        QFETCH(QString, value);
        connectTo(m_server.port());
        QCOMPARE(RemoteUpdateQuery(u"delete from probe"_s), 0);
        QCOMPARE(RemoteUpdateQuery(u"insert into probe(v) values (%1)"_s.arg(QuotedStr(value))), 0);
        TDataSet data;
        QCOMPARE(RemoteSelectData(data, u"select v from probe where v = %1"_s.arg(QuotedStr(value))), 0);
        QCOMPARE(data.RecordCount(), 1);
        QCOMPARE(data.FieldByName(u"v"_s).AsString(), value);
        // Counts without a condition. If the text had ended its literal and dropped the table,
        // this select would not return 0, and an extra row would make the count differ from 1.
        QCOMPARE(RemoteSelectData(data, u"select count(*) as n from probe"_s), 0);
        QCOMPARE(data.FieldByName(u"n"_s).AsInteger(), 1);
    }

    void openSPOnTheServer_data()
    {
        QTest::addColumn<QString>("procName");
        QTest::addColumn<QString>("opId");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("hasRows");
        QTest::newRow("administrator") << u"ST_GetLimitList"_s << u"admin"_s << 0 << true;
        QTest::newRow("details") << u"ST_GetLimitListMX"_s << u"admin"_s << 0 << true;
        // Success without rows is the expected result: the whole text is taken as an operator's
        // name, and nobody has it. Had the quote ended the literal, the added condition would be
        // true for every row.
        QTest::newRow("hostile operator") << u"ST_GetLimitList"_s << u"admin' or '1'='1"_s << 0 << false;
        QTest::newRow("no such procedure") << u"ST_NoSuchProc"_s << u"admin"_s << 8 << false;
    }

    void openSPOnTheServer()
    {
        QFETCH(QString, procName);
        QFETCH(QString, opId);
        QFETCH(int, code);
        QFETCH(bool, hasRows);
        connectTo(m_server.port());
        TDataSet data;
        fill(data);
        QCOMPARE(RemoteOpenSP(data, procName, {{u"OPID"_s, opId}, {u"MKLB"_s, u"1"_s}}), code);
        // A failed call must leave the old fields in place, so "Before" is still at index 0. With
        // code 0 the new fields replace it even when no row came, which is why the field checks
        // come before the row count.
        if (code != 0) {
            QCOMPARE(data.FieldIndex(u"Before"_s), 0);
            return;
        }
        QCOMPARE(data.FieldIndex(u"Before"_s), -1);
        QVERIFY(data.FieldIndex(u"FunctionsID"_s) >= 0);
        QCOMPARE(data.RecordCount() > 0, hasRows);
    }

    void openSPSendsNPlusOneElements_data()
    {
        QTest::addColumn<QList<TSP_Param>>("params");
        QTest::newRow("none") << QList<TSP_Param>{};
        QTest::newRow("one") << QList<TSP_Param>{{u"OPID"_s, u"0001"_s}};
        QTest::newRow("two") << QList<TSP_Param>{{u"OPID"_s, u"0001"_s}, {u"MKLB"_s, u"1"_s}};
    }

    // The peer records what really went over the wire. With the two parameters OPID and MKLB, both
    // arrays must have three elements: the two names or values in order, then a null. Without
    // parameters each array is just that null.
    void openSPSendsNPlusOneElements()
    {
        QFETCH(QList<TSP_Param>, params);
        FakePeer peer;
        peer.answerCalls(answer(0, {nil, nil, nil, packet(u"FunctionsID"_s, u"101"_s)}));
        connectTo(peer.port());
        TDataSet data;
        QCOMPARE(RemoteOpenSP(data, u"ST_GetLimitList"_s, params), 0);
        QCOMPARE(data.FieldByName(u"FunctionsID"_s).AsString(), u"101"_s);

        QCOMPARE(peer.calls().size(), 1);
        const QCborMap call = peer.calls().first();
        QCOMPARE(call.value(u"method"_s).toString(), u"Open_SP"_s);
        const QCborArray args = call.value(u"args"_s).toArray();
        // The fourth argument is the slot for the data, which the answer fills at the same index.
        QCOMPARE(args.size(), 4);
        QCOMPARE(args.at(0).toString(), u"ST_GetLimitList"_s);
        const QCborArray names = args.at(1).toArray();
        const QCborArray values = args.at(2).toArray();
        QCOMPARE(names.size(), params.size() + 1);
        QCOMPARE(values.size(), params.size() + 1);
        for (qsizetype i = 0; i < params.size(); ++i) {
            QCOMPARE(names.at(i).toString(), params.at(i).ParamName);
            QCOMPARE(values.at(i).toString(), params.at(i).ParamValue.toString());
        }
        QVERIFY(names.last().isNull() && values.last().isNull());
    }

    // What a peer may answer and what the caller then gets: a code, or the catastrophic error
    // with the link closed and the data set untouched.
    void peerAnswers_data()
    {
        QTest::addColumn<Method>("method");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("code"); // ignored when the call must fail
        QTest::addColumn<bool>("fails");

        // A sound packet, used where it must be ignored or is damaged on purpose. A row with code
        // 0 and this packet intact does not fit this table, since the test expects the data set
        // unchanged in every row.
        const QByteArray good = packet(u"A"_s, u"x"_s);
        QTest::newRow("code as text") << Method::UpdateQuery << answer(u"7"_s, {nil}) << 7 << false;
        QTest::newRow("code as whole float") << Method::UpdateQuery << answer(4.0, {nil}) << 4 << false;
        QTest::newRow("code 5 with a packet")
            << Method::SelectData << answer(5, {nil, good}) << 5 << false;
        QTest::newRow("server error") << Method::SelectData
                                      << FakePeer::frame(QCborValue(QCborMap{{u"error"_s, u"no such table"_s}}))
                                      << 0 << true;
        // An empty reply makes the peer close the connection instead of answering.
        QTest::newRow("connection closed") << Method::SelectData << QByteArray() << 0 << true;
        // The size is given because the bytes include a zero, at which a plain C string would end.
        QTest::newRow("junk frame") << Method::SelectData << FakePeer::frame(QByteArray("\xff\xfe\x00junk", 7))
                                    << 0 << true;
        // The first four bytes are read as a length: "HTTP" is 0x48545450, or 1213486160 bytes,
        // which never arrive.
        QTest::newRow("junk without frame") << Method::UpdateQuery << QByteArray("HTTP/1.0 400 Bad\r\n\r\n")
                                            << 0 << true;
        // One below the ffffffff that opens a streamed answer, so it is an ordinary length of
        // 4294967294 with nothing behind it.
        QTest::newRow("huge length") << Method::SelectData << QByteArray("\xff\xff\xff\xfe", 4) << 0 << true;
        QTest::newRow("not a map") << Method::SelectData << FakePeer::frame(QCborValue(QCborArray{1, 2})) << 0
                                   << true;
        QTest::newRow("no result") << Method::SelectData << FakePeer::frame(QCborValue(QCborMap{{u"args"_s, QCborArray{}}}))
                                   << 0 << true;
        QTest::newRow("result null") << Method::UpdateQuery << answer(nil, {nil})
                                     << 0 << true;
        QTest::newRow("result text") << Method::UpdateQuery << answer(u"ok"_s, {nil}) << 0 << true;
        QTest::newRow("result fraction") << Method::UpdateQuery << answer(1.5, {nil}) << 0 << true;
        // 1 << 40 is 1099511627776, a whole number that does not fit an int. It has to fail rather
        // than come back cut down to its low bits, which are 0 and would read as success.
        QTest::newRow("result too large") << Method::UpdateQuery << answer(qint64(1) << 40, {nil}) << 0
                                          << true;
        QTest::newRow("code 0 without packet") << Method::SelectData << answer(0, {nil}) << 0 << true;
        QTest::newRow("code 0 with a damaged packet")
            << Method::SelectData << answer(0, {nil, good.left(good.size() - 3)}) << 0 << true;
        QTest::newRow("open_sp code 0 with text for data")
            << Method::OpenSP << answer(0, {nil, nil, nil, u"rows"_s}) << 0 << true;
    }

    // A large table comes streamed and lands in its file as it comes, the same bytes a
    // data set would hold.
    void cacheCopyOfALargeTable()
    {
        // Uses its own server because the table must be large, which the shared one is not started
        // for.
        AppServerFixture server;
        QString why;
        QVERIFY2(server.start({u"--goods"_s, u"20000"_s}, &why), qPrintable(why));
        connectTo(server.port());
        const QString folder = m_shell->makeCacheDir() + u'/';
        CopyCacheTable(folder, u"CD_SpList"_s);
        FieldDefs fields;
        qsizetype rows = 0;
        const QByteArray file = PacketFile::read(folder + u"CD_SpList.dat"_s, &fields, &rows);
        QCOMPARE(rows, 20000);
        QVERIFY(file.size() > 2 * 1024 * 1024); // more than one piece
        // Fetches the same table the ordinary way, so that the streamed file is checked against an
        // independent copy of the packet.
        TDataSet data;
        QCOMPARE(RemoteSelectData(data, u"Select * from CD_SpList"_s), 0);
        QVERIFY(data.Data() == file);
        // A single name in the folder also proves that no temporary file was left behind.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{u"CD_SpList.dat"_s});
    }

    void cacheCopyNeverHalfWritten_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("thenClose");
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<QString>("error");

        const QString sql = u"Select * from CD_KW"_s;
        QList<Row> rows;
        for (int i = 0; i < 300; ++i)
            rows.append({u"库位%1"_s.arg(i), qint64(i)});
        const QByteArray packet = DataPacket::encode({{u"KWDM"_s, FieldType::String, 20}, {u"N"_s, FieldType::Integer, 0}}, rows);
        // Integer division rounds down, so the third piece runs to the end of the packet and takes
        // the remainder.
        const qsizetype third = packet.size() / 3;
        const QList<QByteArray> pieces{packet.left(third), packet.mid(third, third), packet.mid(2 * third)};
        const QByteArray whole = streamedAnswer(sql, pieces, 0);
        // Where each piece begins in the answer.
        QList<qsizetype> starts;
        qsizetype at = whole.indexOf(QByteArray::fromHex("5f")) + 1;
        for (const QByteArray &piece : pieces) {
            starts.append(at);
            at += QCborValue(piece).toCbor().size();
        }
        QTest::newRow("in the opening") << whole.left(starts[0] - 3) << true << false << catastrophic;
        for (int i = 0; i < 3; ++i) {
            QTest::addRow("before piece %d", i + 1) << whole.left(starts[i]) << true << false << catastrophic;
            QTest::addRow("in the head of piece %d", i + 1) << whole.left(starts[i] + 1) << true << false << catastrophic;
            QTest::addRow("in the middle of piece %d", i + 1)
                << whole.left(starts[i] + 3 + third / 2) << true << false << catastrophic;
        }
        QTest::newRow("before the end of the pieces") << whole.left(at) << true << false << catastrophic;
        // Code 0 is a single byte in CBOR, so this drops the result's value and nothing else: the
        // packet is complete, but its success is not yet confirmed.
        QTest::newRow("before the result") << whole.left(whole.size() - 1) << true << false << catastrophic;
        // All pieces have been received when the code tells of the failure. The rows already taken
        // in must be dropped, and the error is the text of code 2 since the answer itself is in
        // order.
        QTest::newRow("failure code at the end") << streamedAnswer(sql, pieces, 2) << false << false << ResultMessage(2);

        // Answers that arrive whole with code 0, whose packet is broken where only the check of
        // the whole packet can tell: the file must not take it.
        QByteArray wrongType = pieces[2];
        // The byte before the text is its CBOR head, with the type in the upper three bits and the
        // length in the lower five. The value has 9 bytes in UTF-8, so 0x69 becomes 0x49. The
        // length stays right and all that follows still parses. The chosen row must lie in the
        // last piece, or indexOf finds nothing.
        const qsizetype late = wrongType.indexOf(u"库位290"_s.toUtf8()) - 1;
        wrongType[late] = char(0x40 | (wrongType[late] & 0x1f)); // a byte string where text belongs
        QTest::newRow("a value of the wrong type in the last piece")
            << streamedAnswer(sql, {pieces[0], pieces[1], wrongType}, 0) << false << false << catastrophic;
        QTest::newRow("the packet cut short in its last piece")
            << streamedAnswer(sql, {pieces[0], pieces[1], pieces[2].chopped(1)}, 0) << false << false << catastrophic;
        QTest::newRow("bytes after the packet in a last piece")
            << streamedAnswer(sql, {pieces[0], pieces[1], pieces[2], QByteArray(1, '\0')}, 0) << false << false
            << catastrophic;
        // The counterpart to the broken answers: it shows that the same pieces do replace the file
        // when nothing is wrong with them.
        QTest::newRow("whole answer") << whole << false << true << QString();
    }

    // However the answer breaks off, the cache file is the old one and nothing is left beside it.
    void cacheCopyNeverHalfWritten()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, thenClose);
        QFETCH(bool, replaced);
        QFETCH(QString, error);
        FakePeer peer;
        // An answer cut short needs the close. On an open connection the rest could still come,
        // and the client would go on waiting.
        if (thenClose)
            peer.answerCallsThenClose(answer);
        else
            peer.answerCalls(answer);
        connectTo(peer.port());
        const QString folder = m_shell->makeCacheDir() + u'/';
        // The old file has one row and the new packet 300, so the row count alone tells which of
        // them is in place.
        const QByteArray old = packet(u"Old"_s, u"kept"_s);
        PacketFile::write(folder + u"CD_KW.dat"_s, old);

        QCOMPARE(errorOf([&] { CopyCacheTable(folder, u"CD_KW"_s); }), error);
        qsizetype rows = 0;
        const QByteArray now = PacketFile::read(folder + u"CD_KW.dat"_s, nullptr, &rows);
        QCOMPARE(now == old, !replaced);
        QCOMPARE(rows, replaced ? 300 : 1);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{u"CD_KW.dat"_s});
    }

    void peerAnswers()
    {
        QFETCH(Method, method);
        QFETCH(QByteArray, reply);
        QFETCH(int, code);
        QFETCH(bool, fails);
        FakePeer peer;
        peer.answerCalls(reply);
        TWMSDMSERVER *module = connectTo(peer.port());
        TDataSet data;
        fill(data);
        const QByteArray before = data.Data();

        // Starts at a value that no row expects, so a call that returned nothing cannot pass for a
        // code.
        int got = -1;
        const QString error = errorOf([&] { got = callRemote(method, data, u"select 1"_s); });
        // Exactly one call, also after a failure: the client must not send a statement again by
        // itself, as the server may already have carried it out.
        QCOMPARE(peer.calls().size(), 1);
        QCOMPARE(data.Data(), before);
        QCOMPARE(error, fails ? catastrophic : QString());
        // An error code is a valid answer and keeps the link open. Only an unusable answer closes
        // it.
        QCOMPARE(module->SocketServer->Connected(), !fails);
        if (!fails)
            QCOMPARE(got, code);
    }

    // The events that arrived while the caller waited for the answer have run by the time the
    // call returns, whatever the code: the peer posts one to the calling thread before it
    // answers, and nothing returns to the event loop in between.
    void eventsOfTheWaitRunBeforeTheCallReturns_data()
    {
        QTest::addColumn<Method>("method");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("code");
        const QByteArray good = packet(u"A"_s, u"x"_s);
        QTest::newRow("select, 0") << Method::SelectData << answer(0, {nil, good}) << 0;
        QTest::newRow("select, 5") << Method::SelectData << answer(5, {nil, nil}) << 5;
        QTest::newRow("select to file, 0")
            << Method::SelectDataToFile << answer(0, {nil, good}) << 0;
        QTest::newRow("update, 0") << Method::UpdateQuery << answer(0, {nil}) << 0;
        QTest::newRow("update, 3") << Method::UpdateQuery << answer(3, {nil}) << 3;
        QTest::newRow("open_sp, 0")
            << Method::OpenSP << answer(0, {nil, QCborArray{nil}, QCborArray{nil}, good}) << 0;
        QTest::newRow("open_sp, 8") << Method::OpenSP << answer(8, {nil, nil, nil, nil}) << 8;
    }

    void eventsOfTheWaitRunBeforeTheCallReturns()
    {
        QFETCH(Method, method);
        QFETCH(QByteArray, reply);
        QFETCH(int, code);
        FakePeer peer;
        peer.answerCalls(reply);
        connectTo(peer.port());
        // Nothing is pending when the call starts: an event run before the call is not it.
        QCoreApplication::processEvents();
        // Atomic because the hook adds to it on the peer's thread. ran needs no such care: the
        // queued call runs on the thread of receiver, which is the calling one.
        std::atomic<int> posted = 0;
        int ran = 0;
        // Must be declared after ran, so that it is destroyed first. Its destruction removes
        // queued calls that would otherwise write to a variable that is gone.
        QObject receiver; // takes a late event with it
        peer.onEachCall([&] {
            ++posted;
            QMetaObject::invokeMethod(
                &receiver, [&] { ++ran; }, Qt::QueuedConnection);
        });

        TDataSet data;
        QCOMPARE(callRemote(method, data, u"select 1"_s), code);
        QCOMPARE(posted, 1);
        QCOMPARE(ran, 1);
    }

    // While the link is down a call fails at once and touches neither the link nor the data.
    void callsWhileOffline_data()
    {
        QTest::addColumn<Method>("method");
        QTest::newRow("select") << Method::SelectData;
        QTest::newRow("update") << Method::UpdateQuery;
        QTest::newRow("open_sp") << Method::OpenSP;
    }

    void callsWhileOffline()
    {
        QFETCH(Method, method);
        FakePeer peer;
        TWMSDMSERVER *module = connectTo(peer.port());
        QCOMPARE(peer.connections(), 1);
        module->SocketServer->SetConnected(false);
        TDataSet data;
        fill(data);
        const QByteArray before = data.Data();

        // The second attempt shows that the first did not quietly reconnect. The peer's connection
        // count, still 1 afterwards, confirms it.
        for (int attempt = 0; attempt < 2; ++attempt)
            QCOMPARE(errorOf([&] { callRemote(method, data, u"select 1"_s); }), offlineText);
        QVERIFY(!module->SocketServer->Connected());
        QCOMPARE(peer.connections(), 1);
        QVERIFY(peer.calls().isEmpty());
        QCOMPARE(data.Data(), before);

        // Without any data module there is no link either.
        ShellFixture::deleteDataModule();
        QCOMPARE(errorOf([&] { callRemote(method, data, u"select 1"_s); }), offlineText);
    }

    // Needs a server of its own, since the shared one has to survive for the other tests.
    void serverKilledDuringACall()
    {
        AppServerFixture server;
        QString why;
        QVERIFY2(server.start({}, &why), qPrintable(why));
        TWMSDMSERVER *module = connectTo(server.port());
        const qint64 pid = serverPid(server);
        QVERIFY(pid > 0);
        // Taken before the statement starts, so that the time used for starting up is not mistaken
        // for work on it.
        const qint64 idle = cpuTicks(pid);

        // Kill the server once it is busy with the long statement.
        std::atomic<bool> killed = false;
        // From here to the join no QVERIFY or QCOMPARE may stand in the test body: on failure they
        // return at once, and destroying a thread that is not joined ends the program.
        std::thread killer([&] {
            QDeadlineTimer deadline(30000);
            // Waits for 20 ticks above the idle value, about 0.2 seconds at the usual 100 ticks a
            // second, so the kill falls into the running statement. After 30 seconds it kills
            // anyway, which keeps the call from waiting for good.
            while (!deadline.hasExpired() && cpuTicks(pid) < idle + 20)
                QThread::msleep(5);
            ::kill(pid_t(pid), SIGKILL);
            killed = true;
        });
        TDataSet data;
        fill(data);
        const QString error = errorOf([&] {
            RemoteSelectData(data, u"with recursive c(x) as (select 1 union all select x + 1 from c "
                                   "where x < 2000000000) select count(*) as n from c"_s);
        });
        killer.join();
        QVERIFY(killed);
        QCOMPARE(error, catastrophic);
        QVERIFY(!module->SocketServer->Connected());
        QCOMPARE(data.RecordCount(), 2);
        // The lost link is now known, so the next call fails with the offline text and not with
        // the catastrophic one.
        QCOMPARE(errorOf([&] { RemoteUpdateQuery(u"select 1"_s); }), offlineText);
        server.kill();
    }

    // The server hosts the object only under its own name and GUID.
    void serverIdentity_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("guid");
        QTest::addColumn<bool>("opens");
        const QString name = u"QvWMSServer.QvWMSService"_s;
        const QString guid = u"{383E558D-664F-8514-20FD-E46BD1ED997B}"_s;
        QTest::newRow("right") << name << guid << true;
        // Differs from the right GUID in the last digit only, so a comparison of a part of it
        // would not be enough.
        QTest::newRow("wrong guid") << name << u"{383E558D-664F-8514-20FD-E46BD1ED997C}"_s << false;
        QTest::newRow("wrong name") << u"QvWMSServer.Other"_s << guid << false;
        QTest::newRow("the update object's guid") << name << u"{681DFCC3-43C7-4AE3-9409-8F2EF6435480}"_s << false;
        QTest::newRow("empty") << QString() << QString() << false;
    }

    void serverIdentity()
    {
        QFETCH(QString, name);
        QFETCH(QString, guid);
        QFETCH(bool, opens);
        // Uses the connection directly, without the data module, because the module sets the name
        // and GUID itself.
        TSocketConnection link;
        link.Address = u"127.0.0.1"_s;
        link.Port = m_server.port();
        link.ServerName = name;
        link.ServerGUID = guid;
        bool raised = false;
        // Only this exception type counts as a refusal. Any other passes through and fails the
        // test.
        try {
            link.SetConnected(true);
        } catch (const ESocketConnectionError &) {
            raised = true;
        }
        QCOMPARE(raised, !opens);
        QCOMPARE(link.Connected(), opens);
    }

private:
    // Writes the port into Data.dat and then has the module created, which reads the file and
    // opens the link. The order matters, and so does calling it before anything else creates the
    // module: an existing one is returned as it is and would not read the new port.
    TWMSDMSERVER *connectTo(int port)
    {
        m_shell->writeDataDat(port);
        TWMSDMSERVER *module = TWMSDMSERVER::ensure();
        // QVERIFY returns without a value on failure, which a function returning a pointer cannot
        // do, so it sits in a lambda. A failure is recorded, but connectTo still goes on and
        // returns the module.
        [&] { QVERIFY(module->SocketServer->Connected()); }();
        return module;
    }

    // Lives as long as the test object, while the two pointers below are renewed for each row.
    AppServerFixture m_server;
    std::unique_ptr<ShellFixture> m_shell;
    std::unique_ptr<DialogRecorder> m_dialogs;
};

WMS_TEST_MAIN(TestRemoteCalls)
#include "tst_remotecalls.moc"
