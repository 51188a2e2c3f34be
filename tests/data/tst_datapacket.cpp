/*
 * Holds the packet writer, the whole-packet reader and the piecewise checker against each other
 * and against bytes built by hand. Two tables drive most of it: packets that must be read, with
 * their fields and rows, and packets that must be refused, with a part of the error text. Each
 * table entry goes through decode() and decodeFields(), then through PacketChecker in many
 * different cuts, which must agree with the whole-packet result down to the byte position in the
 * error. The one exception is a packet with its rows first, which the checker must refuse by
 * itself. The remaining tests cover the writer's conversions and rollback, and a packet of 20000
 * rows.
 */
#include "data/CborBytes.h"
#include "data/DataPacket.h"
#include "data/PacketParser.h"
#include "data/RowCompare.h"
#include "platform/Errors.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamReader>
#include <QCborValue>
#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;
using namespace cbor;

namespace {

QDateTime utc(qint64 msecs) { return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC); }

// Rows for these fields match them by position, so allTypesRows() and the writer tests have to
// change along with this list.
const FieldDefs allTypes{
    {u"Name"_s, FieldType::String, 20},   {u"Count"_s, FieldType::Integer, 0},
    {u"Price"_s, FieldType::Float, 0},    {u"Done"_s, FieldType::Boolean, 0},
    {u"When"_s, FieldType::DateTime, 0},  {u"Blob"_s, FieldType::Bytes, 0},
};

// One field of each kind, with the document's example row.
const QByteArray twoFields = packet({field("CKDM", "string", 10), field("Qty", "integer")},
                                    array({array({text("A1"), unum(5)})}));

// An empty result means the packet was accepted. Only EFileError is caught; another exception type
// escapes and fails the test.
QString errorOf(const QByteArray &bytes, bool fieldsOnly)
{
    try {
        if (fieldsOnly)
            DataPacket::decodeFields(bytes);
        else
            DataPacket::decode(bytes);
    } catch (const EFileError &e) {
        return e.message();
    }
    return {};
}

// The packet in pieces of the given size (the last may be shorter) through the checker of
// streamed packets: its fields and row count, or its error.
struct InPieces {
    FieldDefs fields;
    // Stays -1 unless finish() succeeds, since 0 is a valid row count.
    qsizetype rows = -1;
    QString error;
};

// firstPiece sets the length of an extra leading piece, and the rest follows in steps of
// pieceSize: 10 bytes with pieceSize 10 and firstPiece 3 arrive as 3 and 7. A firstPiece of 0
// feeds an empty piece first, while -1 means no leading piece. pieceSize must be positive or the
// loop would not advance.
InPieces checkInPieces(const QByteArray &bytes, qsizetype pieceSize, qsizetype firstPiece = -1)
{
    InPieces result;
    try {
        // This text opens the checker's errors. It has to match the prefix of the DataPacket
        // errors, because rejects() compares the two messages in full.
        PacketChecker checker(u"数据包无效"_s);
        qsizetype at = 0;
        if (firstPiece >= 0) {
            checker.add(QByteArrayView(bytes).first(firstPiece));
            at = firstPiece;
        }
        for (; at < bytes.size(); at += pieceSize)
            checker.add(QByteArrayView(bytes).sliced(at, qMin(pieceSize, bytes.size() - at)));
        // finish() belongs inside the try: that the data ended too early can only be known once no
        // more pieces come.
        ParsedPacket parsed = checker.finish();
        result.fields = parsed.fields;
        result.rows = parsed.rowCount;
    } catch (const EFileError &e) {
        result.error = e.message();
    }
    return result;
}

// The ways a packet is cut into pieces: whole, in two at many points, a byte at a time.
QList<InPieces> everyCut(const QByteArray &bytes)
{
    QList<InPieces> results{checkInPieces(bytes, qMax<qsizetype>(bytes.size(), 1))};
    // Packets under 128 bytes are cut at every position; longer ones get roughly 65 to 130 evenly
    // spaced cuts. The lower bound of 1 matters for packets under 64 bytes, where the division
    // gives 0 and the loop would never end.
    const qsizetype step = qMax<qsizetype>(1, bytes.size() / 64);
    // Both ends are included: cut 0 starts with an empty piece, and a cut at the full size leaves
    // nothing after the first piece.
    for (qsizetype cut = 0; cut <= bytes.size(); cut += step)
        results.append(checkInPieces(bytes, qMax<qsizetype>(bytes.size(), 1), cut));
    // This costs one add() per byte, so packets above 4096 bytes get only the whole and two-piece
    // runs.
    if (bytes.size() <= 4096)
        results.append(checkInPieces(bytes, 1));
    return results;
}

// A packet whose rows come before its fields cannot be checked in pieces without holding them.
bool rowsComeFirst(const QByteArray &bytes)
{
    // Qt's own reader decides this, so the expectation does not depend on the parser under test.
    // Input that is no map, or breaks before either key is found, gives false and is then held to
    // the same error as the whole packet.
    QCborStreamReader reader(bytes);
    if (!reader.isMap() || !reader.enterContainer())
        return false;
    while (reader.hasNext() && reader.isString()) {
        QString key;
        auto chunk = reader.readString();
        // A key may itself be in chunks. Reading on until the status is no longer Ok also moves
        // the reader past the key to its value.
        for (; chunk.status == QCborStreamReader::Ok; chunk = reader.readString())
            key += chunk.data;
        if (key == u"rows"_s)
            return true;
        // Keys other than the two are stepped over together with their values; if a value cannot
        // be skipped, the search ends.
        if (key == u"fields"_s || !reader.next())
            return false;
    }
    return false;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data is not a test itself: it fills
// the table for the slot of the same name, which then runs once per entry.
class TestDataPacket final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrip();
    void readsOtherEncoders_data();
    void readsOtherEncoders();
    void rejects_data();
    void rejects();
    void writerRejectsBadRows();
    void checkerHoldsOnlyAnUnfinishedRow();
};

// The values sit at edges: both ends of the 64-bit integers, the first and last millisecond of
// years 1 to 9999, a text of 300 bytes that needs a two-byte length and a byte string of 70000
// that needs a four-byte one. The second row has an empty text and byte string, the last has
// nulls, and the two must stay distinct. checkerHoldsOnlyAnUnfinishedRow() picks rows by index and
// searches for the first row's text, so order and text matter there.
static QList<Row> allTypesRows()
{
    return {
        {u"颜色 √"_s, qint64(0), 0.5, true, utc(0), QByteArray("\0\1\2", 3)},
        {QString(), std::numeric_limits<qint64>::min(), -1e300, false, utc(-62135596800000),
         QByteArray()},
        {u"x"_s.repeated(300), std::numeric_limits<qint64>::max(), 3.0, true,
         utc(253402300799999), QByteArray(70000, 'b')},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
    };
}

void TestDataPacket::roundTrip()
{
    // Decoding and encoding again changes nothing.
    const QByteArray bytes = DataPacket::encode(allTypes, allTypesRows());
    // This alone would miss a mistake that reader and writer share, which is why fixed bytes are
    // compared next.
    const DecodedPacket decoded = DataPacket::decode(bytes);
    QCOMPARE(DataPacket::encode(decoded.fields, decoded.rows), bytes);

    // The documented bytes, whatever size the buffer starts with.
    const FieldDefs two{{u"CKDM"_s, FieldType::String, 10}, {u"Qty"_s, FieldType::Integer, 0}};
    // The rows are an open array (9f to ff), so the writer need not know their number in advance,
    // while each row has a definite count (82). fromHex() skips the spaces.
    const QByteArray documented = QByteArray::fromHex(
        "a2 66 666965 6c6473 82"
        "a3 64 6e616d65 64 434b444d 64 74797065 66 737472696e67 64 73697a65 0a"
        "a3 64 6e616d65 63 517479 64 74797065 67 696e7465676572 64 73697a65 00"
        "64 726f7773 9f 82 62 4131 05 ff");
    QCOMPARE(DataPacket::encode(two, {{u"A1"_s, qint64(5)}}), documented);
    // The second argument only suggests a starting size; with 1 MiB the output must still be the
    // same bytes.
    DataPacket::Writer hinted(allTypes, 1 << 20);
    for (const Row &row : allTypesRows())
        hinted.addRow(row);
    QCOMPARE(hinted.finish(), bytes);

    // The writer converts values to the field's type as it goes.
    DataPacket::Writer writer(allTypes);
    // The first five values each have a type other than their field's: 42 becomes the text "42",
    // the text "7" the integer 7, the integer 2 the float 2.0, and 1.5 seconds after the epoch
    // 1500 milliseconds. The null passes through unconverted.
    writer.addRow({42, u"7"_s, qint64(2), u"true"_s, u"1970-01-01T00:00:01.5Z"_s, QVariant()});
    const QList<Row> converted{{u"42"_s, qint64(7), 2.0, true, utc(1500), QVariant()}};
    QCOMPARE(rowsDiffer(DataPacket::decode(writer.finish()).rows, converted), QString());
}

void TestDataPacket::readsOtherEncoders_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<FieldDefs>("fields");
    QTest::addColumn<QList<Row>>("rows");

    QTest::newRow("our writer, every type") << DataPacket::encode(allTypes, allTypesRows())
                                            << allTypes << allTypesRows();
    const FieldDefs two{{u"CKDM"_s, FieldType::String, 10}, {u"Qty"_s, FieldType::Integer, 0}};
    const QList<Row> oneRow{{u"A1"_s, qint64(5)}};
    // Unlike the writer's output in roundTrip(), the rows here are a definite array (81), and both
    // forms must read the same.
    QTest::newRow("documented example")
        << QByteArray::fromHex("a2 66 666965 6c6473 82"
                               "a3 64 6e616d65 64 434b444d 64 74797065 66 737472696e67 64 73697a65 0a"
                               "a3 64 6e616d65 63 517479 64 74797065 67 696e7465676572 64 73697a65 00"
                               "64 726f7773 81 82 62 4131 05")
        << two << oneRow;
    QTest::newRow("definite rows") << twoFields << two << oneRow;
    // decode() has to accept this order although the field types are not known when the rows
    // arrive; the checker refuses it.
    QTest::newRow("rows before fields")
        << map({{text("rows"), array({array({text("A1"), unum(5)})})},
                {text("fields"), array({field("CKDM", "string", 10), field("Qty", "integer")})}})
        << two << oneRow;
    QTest::newRow("keys of a field in another order")
        << packet({map({{text("size"), unum(10)}, {text("type"), text("string")}, {text("name"), text("CKDM")}}),
                   field("Qty", "integer")},
                  array({array({text("A1"), unum(5)})}))
        << two << oneRow;
    // Indefinite map, indefinite arrays and a text in two chunks.
    QTest::newRow("indefinite lengths")
        << QByteArray("\xbf", 1) + text("fields")
               + openArray({field("CKDM", "string", 10), field("Qty", "integer")}) + text("rows")
               + openArray({openArray({QByteArray::fromHex("7f61416131ff"), unum(5)})})
               + QByteArray("\xff", 1)
        << two << oneRow;
    // An empty array counts as present, in contrast to the missing keys in rejects_data().
    QTest::newRow("no fields, no rows") << packet({}, array({})) << FieldDefs{} << QList<Row>{};
    // Rows without values still count, so two rows are expected and not none.
    QTest::newRow("rows of no fields") << packet({}, array({array({}), array({})})) << FieldDefs{}
                                       << QList<Row>{{}, {}};

    const FieldDefs numbers{{u"F"_s, FieldType::Float, 0}, {u"T"_s, FieldType::DateTime, 0}};
    // Both short floats are 1.5 and must widen to a double. neg(0) is -1, so the second date lies
    // one second before the epoch, at -1000 milliseconds.
    QTest::newRow("half and single floats, integer seconds")
        << packet({field("F", "float"), field("T", "datetime")},
                  array({array({QByteArray::fromHex("f93e00"), tag(1, unum(1700000000))}),
                         array({QByteArray::fromHex("fa3fc00000"), tag(1, neg(0))})}))
        << numbers << QList<Row>{{1.5, utc(1700000000000)}, {1.5, utc(-1000)}};
    // neg(2) is -3 and must arrive as the double -3.0, because rowsDiffer() also compares types;
    // 1.25 seconds become 1250 milliseconds.
    QTest::newRow("integer in a float field, fractional seconds")
        << packet({field("F", "float"), field("T", "datetime")},
                  array({array({neg(2), tag(1, float64(1.25))})}))
        << numbers << QList<Row>{{-3.0, utc(1250)}};
    // ASCII runs longer than eight bytes around two-, three- and four-byte characters.
    const QByteArray mixed = "0123456789\xc3\xa9" "abcdefgh\xe2\x88\x9a\xef\xbf\xbf" "ABCDEFGHIJ\xf0\x9f\x98\x80z";
    // The second row joins chunks with an empty one between them, which adds nothing and must not
    // end the text.
    QTest::newRow("UTF-8 around long ASCII runs")
        << packet({field("S", "string")}, array({array({text(mixed)}), array({QByteArray("\x7f", 1) + text(mixed) + text("") + text(mixed) + char(0xFF)})}))
        << FieldDefs{{u"S"_s, FieldType::String, 0}}
        << QList<Row>{{QString::fromUtf8(mixed)}, {QString::fromUtf8(mixed + mixed)}};
    // The offset is applied: 08:04:05.250 at +08:00 is 00:04:05.250 UTC.
    QTest::newRow("RFC 3339 text date")
        << packet({field("F", "float"), field("T", "datetime")},
                  array({array({null(), tag(0, text("2024-01-02T08:04:05.250+08:00"))})}))
        << numbers << QList<Row>{{QVariant(), utc(1704153845250)}};

    // QCborValue is a different encoder than ours (shortest floats, definite lengths).
    QCborMap f1{{u"name"_s, u"Name"_s}, {u"type"_s, u"string"_s}, {u"size"_s, 20}};
    QCborMap f2{{u"name"_s, u"Price"_s}, {u"type"_s, u"float"_s}, {u"size"_s, 0}};
    QCborMap f3{{u"name"_s, u"When"_s}, {u"type"_s, u"datetime"_s}, {u"size"_s, 0}};
    QCborMap qtPacket{
        {u"fields"_s, QCborArray{f1, f2, f3}},
        {u"rows"_s, QCborArray{QCborArray{u"甲"_s, 0.5, QCborValue(QCborKnownTags::UnixTime_t, 60)},
                               QCborArray{QCborValue(nullptr), QCborValue(nullptr), QCborValue(nullptr)}}}};
    // The date was given as 60 seconds and must come back as 60000 milliseconds, in whichever date
    // form Qt writes it.
    QTest::newRow("QCborValue")
        << qtPacket.toCborValue().toCbor()
        << FieldDefs{{u"Name"_s, FieldType::String, 20}, {u"Price"_s, FieldType::Float, 0},
                     {u"When"_s, FieldType::DateTime, 0}}
        << QList<Row>{{u"甲"_s, 0.5, utc(60000)}, {QVariant(), QVariant(), QVariant()}};
}

void TestDataPacket::readsOtherEncoders()
{
    QFETCH(QByteArray, bytes);
    QFETCH(FieldDefs, fields);
    QFETCH(QList<Row>, rows);
    const DecodedPacket decoded = DataPacket::decode(bytes);
    QCOMPARE(decoded.fields, fields);
    QCOMPARE(rowsDiffer(decoded.rows, rows), QString());
    // Starting at -1 makes a count that was never set fail, even for a packet without rows.
    qsizetype count = -1;
    QCOMPARE(DataPacket::decodeFields(bytes, &count), fields);
    QCOMPARE(count, rows.size());

    // In pieces, cut anywhere, it passes the same checks.
    for (const InPieces &result : everyCut(bytes)) {
        // decode() has just accepted this packet, so here the refusal is the expected outcome,
        // wherever the cut lies.
        if (rowsComeFirst(bytes)) {
            QVERIFY2(result.error.contains(u"记录表在字段表之前"_s), qPrintable(result.error));
            continue;
        }
        // The error is compared first, so a failure shows the checker's message and not just
        // fields that differ.
        QCOMPARE(result.error, QString());
        QCOMPARE(result.fields, fields);
        QCOMPARE(result.rows, rows.size());
    }
}

void TestDataPacket::rejects_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    const QList<QByteArray> two{field("CKDM", "string", 10), field("Qty", "integer")};
    auto rowsOf = [&](const QList<QByteArray> &rows) { return packet(two, array(rows)); };
    // Well-formed CBOR: 100000 arrays of one element, each inside the last, around a null. A
    // reader that recursed without a limit would run out of stack.
    const QByteArray deep = QByteArray(100000, char(0x81)) + null();

    QTest::newRow("empty") << QByteArray() << u"数据包为空"_s;
    QTest::newRow("not a map") << array({}) << u"数据包是数组，不是映射"_s;
    QTest::newRow("truncated") << twoFields.chopped(1) << u"数据提前结束"_s;
    // Eight bytes are the map head, the text head and the six letters of "fields", so the key is
    // complete and its value is missing.
    QTest::newRow("cut after a key") << twoFields.left(8) << u"数据提前结束"_s;
    QTest::newRow("trailing byte") << twoFields + '\0' << u"数据包结束后还有多余的数据"_s;
    QTest::newRow("unknown key")
        << map({{text("fields"), array({})}, {text("rows"), array({})}, {text("more"), null()}})
        << u"未知的键“more”"_s;
    QTest::newRow("integer key") << map({{unum(1), array({})}}) << u"数据包的键是整数"_s;
    QTest::newRow("fields twice")
        << map({{text("fields"), array({})}, {text("fields"), array({})}}) << u"数据包中字段表出现了两次"_s;
    QTest::newRow("no rows") << map({{text("fields"), array({})}}) << u"数据包缺少记录表"_s;
    QTest::newRow("no fields") << map({{text("rows"), array({})}}) << u"数据包缺少字段表"_s;
    QTest::newRow("fields not an array") << map({{text("fields"), map({})}, {text("rows"), array({})}})
                                         << u"字段表是映射，不是数组"_s;
    QTest::newRow("field not a map") << packet({text("CKDM")}, array({}))
                                     << u"第1个字段是文本，不是映射"_s;
    QTest::newRow("field without size")
        << packet({map({{text("name"), text("A")}, {text("type"), text("string")}})}, array({}))
        << u"第1个字段缺少长度"_s;
    QTest::newRow("unknown type") << packet({field("A", "money")}, array({}))
                                  << u"第1个字段的类型“money”未知"_s;
    QTest::newRow("negative size")
        << packet({map({{text("name"), text("A")}, {text("type"), text("string")}, {text("size"), neg(0)}})}, array({}))
        << u"第1个字段的长度不是0到2147483647之间的整数"_s;
    QTest::newRow("rows not an array") << packet(two, map({})) << u"记录表是映射，不是数组"_s;
    QTest::newRow("row not an array") << rowsOf({text("A1")}) << u"第1条记录是文本，不是数组"_s;
    QTest::newRow("row too short") << rowsOf({array({text("A1")})}) << u"第1条记录有1个值，字段却有2个"_s;
    QTest::newRow("row too wide") << rowsOf({array({text("A1"), unum(1), unum(2)})})
                                  << u"第1条记录有3个值，字段却有2个"_s;
    // An open row has no count at its head, so a wrong width shows only at the break or at the
    // first value too many. The error can therefore not give the number of values, as it does for
    // the definite rows above.
    QTest::newRow("open row too short") << rowsOf({openArray({text("A1")})})
                                        << u"第1条记录的值少于2个字段"_s;
    QTest::newRow("open row too wide") << rowsOf({array({text("A"), unum(1)}), openArray({text("A1"), unum(1), null()})})
                                       << u"第2条记录的值多于2个字段"_s;
    QTest::newRow("empty row") << rowsOf({array({})}) << u"第1条记录有0个值，字段却有2个"_s;
    QTest::newRow("text for an integer") << rowsOf({array({text("A1"), text("5")})})
                                         << u"第1条记录，字段“Qty”：应为整数，却是文本"_s;
    QTest::newRow("integer for a text") << rowsOf({array({unum(1), unum(5)})})
                                        << u"应为字符串，却是整数"_s;
    QTest::newRow("float for an integer") << rowsOf({array({text("A"), float64(5)})})
                                          << u"应为整数，却是浮点数"_s;
    // 2^63 is one more than the largest qint64, and in the next entry -1 - 2^63 is one less than
    // the smallest. The limits themselves are accepted in allTypesRows().
    QTest::newRow("integer above 64 bits") << rowsOf({array({text("A"), unum(quint64(1) << 63)})})
                                           << u"整数超出64位"_s;
    QTest::newRow("integer below 64 bits") << rowsOf({array({text("A"), neg(quint64(1) << 63)})})
                                           << u"整数超出64位"_s;
    QTest::newRow("undefined") << rowsOf({array({QByteArray("\xf7", 1), unum(1)})})
                               << u"应为字符串，却是简单值23"_s;
    QTest::newRow("nested array") << rowsOf({array({array({text("A")}), unum(1)})})
                                  << u"应为字符串，却是数组"_s;
    // The ff lies inside a text of declared length 2, so it is a bad character byte and not a
    // break.
    QTest::newRow("bad UTF-8") << rowsOf({array({QByteArray::fromHex("62ff61"), unum(1)})})
                               << u"文本的编码无效"_s;
    // The value becomes the last thing in the packet, so a text that is cut short also ends the
    // data.
    const auto oneText = [](const QByteArray &value) { return packet({field("S", "string")}, array({array({value})})); };
    QTest::newRow("text one byte past the end") << oneText(head(3, 3) + "ab") << u"数据提前结束"_s;
    QTest::newRow("bad byte after a long ASCII run") << oneText(text("abcdefghij\xffk")) << u"文本的编码无效"_s;
    // c0 af and, in the next entry, e0 80 af spell "/" in more bytes than it needs, which UTF-8
    // forbids.
    QTest::newRow("overlong UTF-8") << oneText(text("abc\xc0\xaf")) << u"文本的编码无效"_s;
    QTest::newRow("overlong three-byte UTF-8") << oneText(text("\xe0\x80\xaf")) << u"文本的编码无效"_s;
    // These bytes would give U+D800, half of a surrogate pair, and those of the next entry
    // U+110000, just past the last code point.
    QTest::newRow("surrogate in UTF-8") << oneText(text("\xed\xa0\x80")) << u"文本的编码无效"_s;
    QTest::newRow("above U+10FFFF") << oneText(text("\xf4\x90\x80\x80")) << u"文本的编码无效"_s;
    QTest::newRow("cut-off UTF-8") << oneText(text("abcdefgh\xe2\x88")) << u"文本的编码无效"_s;
    // Joined, the chunks would be valid UTF-8, but CBOR requires each chunk to be valid by itself.
    // A reader that only checked the joined text would let this pass.
    QTest::newRow("character split over chunks") << oneText(QByteArray::fromHex("7f 62 61c3 61 a9 ff")) << u"文本的编码无效"_s;
    QTest::newRow("byte-string chunk in a text") << oneText(QByteArray::fromHex("7f 41 78 ff")) << u"不定长字符串的分段类型不符"_s;
    // Chunks must have a definite length, so an open text inside an open text is refused.
    QTest::newRow("chunked chunk in a text") << oneText(QByteArray::fromHex("7f 7f ff ff")) << u"数值编码无效"_s;
    QTest::newRow("unclosed chunked text") << oneText(QByteArray::fromHex("7f 61 78")) << u"数据提前结束"_s;
    QTest::newRow("reserved head") << oneText(QByteArray::fromHex("7c")) << u"数值编码无效"_s;
    QTest::newRow("break in a definite row") << rowsOf({QByteArray::fromHex("82 6141 ff")})
                                             << u"出现了意外的结束标记"_s;
    // neg() of the largest 64-bit number is -2^64, which no qint64 holds. It has to fail as out of
    // range and not wrap around to a valid date.
    QTest::newRow("date of -2^64 seconds") << packet({field("T", "datetime")}, array({array({tag(1, neg(~quint64(0)))})}))
                                           << u"日期时间不在1年至9999年之间"_s;
    QTest::newRow("date without tag") << packet({field("T", "datetime")}, array({array({unum(5)})}))
                                      << u"应为日期时间，却是整数"_s;
    QTest::newRow("tag 0 without a date")
        << packet({field("T", "datetime")}, array({array({tag(0, text("2024-13-01T00:00:00Z"))})}))
        << u"不是有效的日期时间"_s;
    // Without an offset the text does not name one moment, so it cannot be turned into UTC.
    QTest::newRow("tag 0 without an offset")
        << packet({field("T", "datetime")}, array({array({tag(0, text("2024-01-01T00:00:00"))})}))
        << u"不是有效的日期时间"_s;
    QTest::newRow("date as a bignum") << packet({field("T", "datetime")}, array({array({tag(2, bytes("\1"))})}))
                                      << u"应为日期时间，却是标记2"_s;
    QTest::newRow("tag 1 on text") << packet({field("T", "datetime")}, array({array({tag(1, text("x"))})}))
                                   << u"日期时间是文本，不是秒数"_s;
    // The first second of the year 10000; the millisecond before it is accepted in allTypesRows().
    QTest::newRow("date past 9999") << packet({field("T", "datetime")}, array({array({tag(1, unum(253402300800))})}))
                                    << u"日期时间不在1年至9999年之间"_s;
    // Every ordered comparison with NaN is false, so a check that only asks whether a value is too
    // small or too large would let it through.
    QTest::newRow("date as NaN") << packet({field("T", "datetime")}, array({array({tag(1, QByteArray::fromHex("f97e00"))})}))
                                 << u"日期时间不在1年至9999年之间"_s;
    // The length 2^63 - 1 is refused for its size alone. The 2147483647 of the next entry is
    // acceptable as a length and fails only because the data ends.
    QTest::newRow("huge text length") << rowsOf({array({QByteArray::fromHex("7b7fffffffffffffff61"), unum(1)})})
                                      << u"声明的长度或个数过大"_s;
    QTest::newRow("text longer than the data") << rowsOf({array({QByteArray::fromHex("7a7fffffff6161"), unum(1)})})
                                               << u"数据提前结束"_s;
    QTest::newRow("huge byte string") << packet({field("B", "bytes")}, array({array({QByteArray::fromHex("5b40000000000000000102")})}))
                                      << u"数据提前结束"_s;
    QTest::newRow("huge row count") << packet(two, QByteArray::fromHex("9b4000000000000000")) << u"声明的长度或个数过大"_s;
    // 16777215 declared rows are not refused up front; reading starts and fails at the first row,
    // which is empty. The next entry declares 4294967295, and that count is refused before any row
    // is read.
    QTest::newRow("row count beyond the data") << packet(two, QByteArray::fromHex("9a00ffffff80"))
                                               << u"第1条记录有0个值，字段却有2个"_s;
    QTest::newRow("row count Qt refuses") << packet(two, QByteArray::fromHex("9affffffff80"))
                                          << u"声明的长度或个数过大"_s;
    QTest::newRow("field count beyond the data")
        << map({{text("fields"), QByteArray::fromHex("9a00ffffff")}}) << u"数据提前结束"_s;
    // The field wants a text, so the outermost array is already the wrong type and the depth never
    // comes into play. In the next entry no field types are known yet, and it is the depth limit
    // that stops the reading.
    QTest::newRow("deep nesting in rows") << packet(two, array({array({deep, unum(1)})}))
                                          << u"应为字符串，却是数组"_s;
    QTest::newRow("deep nesting before fields") << map({{text("rows"), deep}, {text("fields"), array({})}})
                                                << u"嵌套层次过深"_s;
    QTest::newRow("deep nesting as the packet") << deep << u"数据包是数组，不是映射"_s;
}

void TestDataPacket::rejects()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    // Both ways must give the error, so decodeFields() is held to checking the rows as well,
    // though it returns none.
    for (const bool fieldsOnly : {false, true}) {
        const QString message = errorOf(bytes, fieldsOnly);
        QVERIFY2(message.startsWith(u"数据包无效："_s), qPrintable(message));
        QVERIFY2(message.contains(error, Qt::CaseInsensitive), qPrintable(message));
        QVERIFY2(message.contains(u"字节）"_s), qPrintable(message));
    }
    // In pieces, cut anywhere, it is refused with the same words at the same byte.
    const QString whole = errorOf(bytes, true);
    // The compared text includes the byte position, so the checker has to count from the start of
    // the packet and not from the start of a piece.
    for (const InPieces &result : everyCut(bytes)) {
        if (rowsComeFirst(bytes))
            QVERIFY2(result.error.contains(u"记录表在字段表之前"_s), qPrintable(result.error));
        else
            QCOMPARE(result.error, whole);
    }
}

void TestDataPacket::writerRejectsBadRows()
{
    DataPacket::Writer writer(allTypes);
    QVERIFY_THROWS_EXCEPTION(EFileError, writer.addRow({u"too short"_s}));
    // Here the first value is fine and the second is not an integer; in the next case only the
    // last of six fails. Both leave a partly handled row that the writer has to drop.
    QVERIFY_THROWS_EXCEPTION(EConvertError,
                             writer.addRow({u"a"_s, u"many"_s, 1.0, true, QVariant(), QVariant()}));
    QVERIFY_THROWS_EXCEPTION(EConvertError,
                             writer.addRow({u"a"_s, 1, 1.0, true, QVariant(), u"not bytes"_s}));
    writer.addRow({u"kept"_s, 1, 1.0, true, QVariant(), QVariant()});
    // The rejected rows left nothing behind.
    const DecodedPacket decoded = DataPacket::decode(writer.finish());
    // A leftover from a refused row would either break the decoding or show up as another row or
    // another first value.
    QCOMPARE(decoded.rows.size(), 1);
    QCOMPARE(decoded.rows.first().first().toString(), u"kept"_s);
    QVERIFY_THROWS_EXCEPTION(EFileError, writer.addRow({}));
}

// A large packet fed in pieces is checked row by row: what the checker keeps between pieces is
// the row a piece ended inside of, not the packet.
void TestDataPacket::checkerHoldsOnlyAnUnfinishedRow()
{
    DataPacket::Writer writer(allTypes);
    const QList<Row> all = allTypesRows();
    const QList<Row> rows{all[0], all[1], all[3]}; // not the one of 70 KB
    // The loop ends with i = 19999, which takes rows[1]. The row before it, number 19999 counted
    // from one, is therefore the last with the text of all[0], the one broken below.
    for (int i = 0; i < 20000; ++i)
        writer.addRow(rows[i % 3]);
    const QByteArray bytes = writer.finish();
    PacketChecker checker(u"数据包无效"_s);
    constexpr qsizetype pieceSize = 4099; // never a row's edge for long
    for (qsizetype at = 0; at < bytes.size(); at += pieceSize)
        checker.add(QByteArrayView(bytes).sliced(at, qMin(pieceSize, bytes.size() - at)));
    const ParsedPacket parsed = checker.finish();
    QCOMPARE(parsed.rowCount, 20000);
    QCOMPARE(parsed.fields, allTypes);
    // The checker reports the number of rows but hands none of them out.
    QVERIFY(parsed.rows.isEmpty());

    // A row broken in the last piece is found there, with its place in the whole packet.
    QByteArray broken = bytes;
    // 6a is the head of a text of ten bytes: six for the two Chinese characters, one for the
    // space, three for the root sign.
    const qsizetype last = broken.lastIndexOf(QByteArray("\x6a\xe9\xa2\x9c\xe8\x89\xb2 \xe2\x88\x9a"));
    QVERIFY(last > bytes.size() - pieceSize);
    // The new head declares ten bytes too, so everything after it stays in place and the type is
    // the only thing wrong.
    broken[last] = char(0x4a); // the text's head made a byte string's, in row 19999
    PacketChecker again(u"数据包无效"_s);
    QString error;
    try {
        for (qsizetype at = 0; at < broken.size(); at += pieceSize)
            again.add(QByteArrayView(broken).sliced(at, qMin(pieceSize, broken.size() - at)));
        again.finish();
    } catch (const EFileError &e) {
        error = e.message();
    }
    // An error left empty, because nothing was raised, fails here as well.
    QCOMPARE(error, errorOf(broken, true));
    // The position in the message is the offset of the changed head, counted from zero over the
    // whole packet.
    QVERIFY2(error.contains(u"第19999条记录，字段“Name”：应为字符串，却是字节串（第%1字节）"_s.arg(last)),
             qPrintable(error));
}

// Runs with a QCoreApplication, so no display is needed. The .moc include must stay, because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDataPacket)
#include "tst_datapacket.moc"
