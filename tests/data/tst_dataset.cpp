/*
 * Runs a TDataSet through lookup, cursor movement, search, editing, saving and type conversion.
 * Data comes in either as a CBOR packet handed to SetData, which brings its own fields and rows,
 * or through SetFieldDefs, Open, Append and Post. Tests with a _data partner run once for each of
 * its rows and pick the columns up with QFETCH. Each test builds its own sets, so only the
 * temporary folder is shared, and the file names in it differ.
 */
#include "data/CborBytes.h"
#include "data/DataSet.h"
#include "platform/Errors.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace cbor;

namespace {

// Fixed to UTC, so expected values do not depend on the time zone of the machine.
QDateTime utc(qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC); }

// The same names, types, sizes and order as the fields in handBuilt. The order matters because a
// Row holds its values by position: index 2 is SocketPort, index 3 is Since.
const FieldDefs accountFields{{u"State"_s, FieldType::String, 20},
                              {u"ztmc"_s, FieldType::String, 200},
                              {u"SocketPort"_s, FieldType::Integer, 0},
                              {u"Since"_s, FieldType::DateTime, 0}};

// Written by hand in a form our writer never produces (rows ahead of fields, open arrays),
// so a re-encode would show in the bytes.
const QByteArray handBuilt = map(
    {{text("rows"), openArray({array({text(""), text("First"), unum(211), null()}),
                               array({text("\xe2\x88\x9a"), text("abc"), unum(212), tag(1, unum(60))}),
                               array({null(), text("ABC"), unum(213), tag(1, unum(120))})})},
     {text("fields"), array({field("State", "string", 20), field("ztmc", "string", 200),
                             field("SocketPort", "integer"), field("Since", "datetime")})}});

// A file that cannot be opened gives an empty array, which then fails a comparison with the
// expected bytes.
QByteArray readRaw(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot ending in _data is not a test
// of its own but fills the table for the slot it is named after.
class TestDataSet final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fieldLookupIgnoresCase();
    void navigation();
    void locate_data();
    void locate();
    void editing();
    void setDataReplacesFieldsAndRows();
    void savesTakenBytesUnchanged();
    void editThenSaveReencodes();
    void readings_data();
    void readings();
    void setValueConverts_data();
    void setValueConverts();

private:
    // Removed with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
};

// Three lookups differ on a missing name: FieldByName raises, FindField clears its flag, and
// FieldIndex returns -1, as setDataReplacesFieldsAndRows checks.
void TestDataSet::fieldLookupIgnoresCase()
{
    TDataSet set;
    set.SetData(handBuilt);
    // The name comes back as the packet spells it, not as the caller asked for it.
    QCOMPARE(set.FieldByName(u"ZTMC"_s).FieldName(), u"ztmc"_s);
    // No First is needed: SetData puts the cursor on row 0, whose port is 211.
    QCOMPARE(set.FieldByName(u"socketport"_s).AsInteger(), 211);
    QCOMPARE(set.FieldIndex(u"since"_s), 3);
    // Starts as true, so the check below proves that FindField wrote false.
    bool found = true;
    set.FindField(u"Nope"_s, &found);
    QVERIFY(!found);
    // State in row 0 is empty text, which does not count as null. The call stands left of && so
    // that found is set before it is read.
    QVERIFY(set.FindField(u"STATE"_s, &found).IsNull() == false && found);
    try {
        set.FieldByName(u"Nope"_s);
        QFAIL("a missing field was found");
    } catch (const Exception &e) {
        QCOMPARE(e.message(), u"Field 'Nope' not found"_s);
    }
}

void TestDataSet::navigation()
{
    TDataSet set;
    // A set that was never opened already reports the end and no records, so a reading loop over
    // it does nothing.
    QVERIFY(set.Eof());
    QCOMPARE(set.RecordCount(), 0);
    set.SetData(handBuilt);
    QCOMPARE(set.RecordCount(), 3);
    QStringList seen;
    // Eof turns true only when Next is called on the last row, so the loop visits each of the
    // three rows once. The zero-based RecNo goes in front of the text, giving 0First, 1abc, 2ABC.
    for (set.First(); !set.Eof(); set.Next())
        seen << QString::number(set.RecNo()) + set.FieldByName(u"ztmc"_s).AsString();
    QCOMPARE(seen, (QStringList{u"0First"_s, u"1abc"_s, u"2ABC"_s}));
    QCOMPARE(set.RecNo(), 2); // Next past the end stays on the last row

    // Emptying drops the rows but keeps the fields and leaves the set open: the field is still
    // found and reads as null, with RecNo at -1. Data raises only after Close.
    set.EmptyDataSet();
    set.First();
    QVERIFY(set.Eof());
    QCOMPARE(set.RecNo(), -1);
    QVERIFY(set.FieldByName(u"ztmc"_s).IsNull());
    set.Close();
    QVERIFY(!set.Active());
    QVERIFY_THROWS_EXCEPTION(Exception, set.Data());
}

// The rows searched are (empty, First, 211, null), (√, abc, 212, 60 s) and (null, ABC, 213, 120
// s). The search starts with the cursor on row 1.
void TestDataSet::locate_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<int>("row"); // -1: not found, the cursor stays

    QTest::newRow("check mark") << u"State"_s << QVariant(u"√"_s) << true << 1;
    QTest::newRow("exact case") << u"ztmc"_s << QVariant(u"ABC"_s) << false << 2;
    // Ignoring case, both abc in row 1 and ABC in row 2 match, and the lower row wins.
    QTest::newRow("any case, first match") << u"ZTMC"_s << QVariant(u"ABC"_s) << true << 1;
    QTest::newRow("whole value only") << u"ztmc"_s << QVariant(u"ab"_s) << true << -1;
    // The match lies before the cursor, so the search must cover earlier rows too. The null State
    // in row 2 must not match.
    QTest::newRow("empty text is not null") << u"State"_s << QVariant(u""_s) << false << 0;
    // An invalid QVariant stands for null and must pass over the empty text in row 0.
    QTest::newRow("null") << u"State"_s << QVariant() << false << 2;
    QTest::newRow("integer") << u"SocketPort"_s << QVariant(213) << false << 2;
    // The sought text is compared as the number 212, following the type of the field.
    QTest::newRow("integer as text") << u"SocketPort"_s << QVariant(u"212"_s) << false << 1;
    // Text that is no number means not found here; Locate does not raise as SetValue does.
    QTest::newRow("text no integer") << u"SocketPort"_s << QVariant(u"abc"_s) << false << -1;
    QTest::newRow("number as text") << u"ztmc"_s << QVariant(5) << false << -1;
    QTest::newRow("date-time") << u"Since"_s << QVariant(utc(120)) << false << 2;
    // One minute past the epoch is 60 seconds, the value in row 1.
    QTest::newRow("date-time as text") << u"Since"_s << QVariant(u"1970-01-01T00:01:00Z"_s) << false << 1;
}

void TestDataSet::locate()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(bool, caseInsensitive);
    QFETCH(int, row);
    TDataSet set;
    set.SetData(handBuilt);
    // Starting on row 1 rather than 0 shows that a failed search leaves the cursor alone instead
    // of resetting it.
    set.Next();
    // The result has to be checked as well, because a hit on row 1 leaves the same RecNo as a
    // miss.
    QCOMPARE(set.Locate(field, value, caseInsensitive), row >= 0);
    QCOMPARE(set.RecNo(), row >= 0 ? row : 1);
    QVERIFY(!set.Eof());
}

// Values can be set only between Append or Edit and the matching Post or Cancel. The steps build
// on each other, so changing one shifts the counts and rows expected further down.
void TestDataSet::editing()
{
    TDataSet set;
    set.SetFieldDefs(accountFields);
    set.Open();
    QVERIFY_THROWS_EXCEPTION(Exception, set.FieldByName(u"ztmc"_s).SetValue(u"x"_s));

    set.Append();
    QCOMPARE(set.state(), TDataSet::State::Insert);
    set.FieldByName(u"ztmc"_s).SetValue(u"one"_s);
    // Text is converted on the way in; the final comparison finds the 64-bit number 211.
    set.FieldByName(u"SocketPort"_s).SetValue(u"211"_s);
    QVERIFY_THROWS_EXCEPTION(EConvertError, set.FieldByName(u"SocketPort"_s).SetValue(u"many"_s));
    QCOMPARE(set.FieldByName(u"SocketPort"_s).AsInteger(), 211); // the bad value changed nothing
    set.Post();
    set.Append();
    set.FieldByName(u"ztmc"_s).SetValue(u"dropped"_s);
    set.Cancel();
    set.Append();
    set.FieldByName(u"ztmc"_s).SetValue(u"two"_s);
    set.First(); // moving on posts the insert
    QCOMPARE(set.state(), TDataSet::State::Browse);
    // Rows one and two remain; the cancelled insert left nothing behind.
    QCOMPARE(set.RecordCount(), 2);

    // First left the cursor on row 0, so both edits below work on the row one.
    set.Edit();
    set.FieldByName(u"ztmc"_s).SetValue(u"changed"_s);
    set.Cancel();
    QCOMPARE(set.FieldByName(u"ztmc"_s).AsString(), u"one"_s);
    set.Edit();
    set.FieldByName(u"State"_s).SetValue(u"√"_s);
    set.Post();

    set.Next();
    // The last row is deleted, so the cursor has to step back from 1 to 0.
    set.Delete();
    QCOMPARE(set.RecordCount(), 1);
    QCOMPARE(set.RecNo(), 0);
    // Since was never set and therefore stays null.
    QCOMPARE(set.Rows(), (QList<Row>{{u"√"_s, u"one"_s, qint64(211), QVariant()}}));

    set.EmptyDataSet();
    QVERIFY(set.IsEmpty());
    QVERIFY_THROWS_EXCEPTION(Exception, set.Delete());
    QVERIFY_THROWS_EXCEPTION(Exception, set.Post());
}

void TestDataSet::setDataReplacesFieldsAndRows()
{
    TDataSet set;
    set.SetFieldDefs(accountFields);
    set.Open();
    // Posting without setting a value still adds a row, so there are both old fields and an old
    // row to replace.
    set.Append();
    set.Post();
    const FieldDefs other{{u"CKDM"_s, FieldType::String, 10}};
    set.SetData(DataPacket::encode(other, {{u"A"_s}, {u"B"_s}}));
    QCOMPARE(set.Fields(), other);
    QCOMPARE(set.Rows(), (QList<Row>{{u"A"_s}, {u"B"_s}}));
    QCOMPARE(set.RecNo(), 0);
    QCOMPARE(set.FieldIndex(u"State"_s), -1);

    // A packet that fails its checks leaves the set as it was.
    QVERIFY_THROWS_EXCEPTION(EFileError, set.SetData(handBuilt.chopped(1)));
    // Rows come first in handBuilt, so the missing byte damages the field list behind rows that
    // are complete. Even then, nothing of the packet may reach the set.
    QCOMPARE(set.Fields(), other);
    QCOMPARE(set.RecordCount(), 2);
}

// As long as no row is edited, saving writes the file mark and then the very bytes that were taken
// in, whatever their encoding.
void TestDataSet::savesTakenBytesUnchanged()
{
    const QString first = m_dir.filePath(u"first.dat"_s);
    const QString copy = m_dir.filePath(u"copy.dat"_s);
    TDataSet set;
    set.SetData(handBuilt);
    QCOMPARE(set.FieldByName(u"ztmc"_s).AsString(), u"First"_s); // reading decodes the rows
    // Moving the cursor must not count as a change either.
    QVERIFY(set.Locate(u"ztmc"_s, u"ABC"_s));
    set.SaveToFile(first);
    QCOMPARE(readRaw(first), fileMark + handBuilt);

    // The same holds for bytes that came from a file. Data returns them without the mark.
    TDataSet loaded;
    loaded.LoadFromFile(first);
    loaded.SaveToFile(copy);
    QCOMPARE(readRaw(copy), fileMark + handBuilt);
    QCOMPARE(loaded.Data(), handBuilt);
}

void TestDataSet::editThenSaveReencodes()
{
    const QString path = m_dir.filePath(u"edited.dat"_s);
    TDataSet set;
    set.SetData(handBuilt);
    set.Next();
    set.Edit();
    set.FieldByName(u"ztmc"_s).SetValue(u"renamed"_s);
    set.Post();
    set.SaveToFile(path);
    // A file that could not be read would differ too; the load below shows that the content is
    // there.
    QVERIFY(readRaw(path) != fileMark + handBuilt);

    TDataSet loaded;
    loaded.LoadFromFile(path);
    QCOMPARE(loaded.Fields(), set.Fields());
    // The unedited rows must survive the new encoding, with the empty text in row 0 still distinct
    // from the null in row 2.
    QCOMPARE(loaded.Rows(), (QList<Row>{{u""_s, u"First"_s, qint64(211), QVariant()},
                                        {u"√"_s, u"renamed"_s, qint64(212), utc(60)},
                                        {QVariant(), u"ABC"_s, qint64(213), utc(120)}}));
}

void TestDataSet::readings_data()
{
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("asString");
    QTest::addColumn<QVariant>("asInteger"); // invalid: raises EConvertError
    QTest::addColumn<bool>("asBoolean");
    QTest::addColumn<QVariant>("asFloat");

    // Default-constructed and so invalid, which readings takes as a call that must raise.
    // QVariant(0) is valid, so the null row expects zero, not an exception.
    const QVariant raises;
    QTest::newRow("null") << FieldType::String << QVariant() << u""_s << QVariant(0) << false << QVariant(0.0);
    QTest::newRow("integer") << FieldType::Integer << QVariant(-42) << u"-42"_s << QVariant(-42) << true << QVariant(-42.0);
    QTest::newRow("zero") << FieldType::Integer << QVariant(0) << u"0"_s << QVariant(0) << false << QVariant(0.0);
    QTest::newRow("true") << FieldType::Boolean << QVariant(true) << u"True"_s << QVariant(1) << true << QVariant(1.0);
    QTest::newRow("false") << FieldType::Boolean << QVariant(false) << u"False"_s << QVariant(0) << false << QVariant(0.0);
    // Reading 2.5 as an integer gives 3, so the fraction is neither cut off nor rounded to the
    // even neighbour.
    QTest::newRow("float") << FieldType::Float << QVariant(2.5) << u"2.5"_s << QVariant(3) << true << QVariant(2.5);
    // The leading space stays in the text but does not disturb the number. As a boolean the text
    // is false although the number is not zero, unlike the Integer -42 above.
    QTest::newRow("text number") << FieldType::String << QVariant(u" 17"_s) << u" 17"_s << QVariant(17) << false << QVariant(17.0);
    // The dollar sign marks hexadecimal: 1 * 16 + 15 = 31. Only the integer reading accepts it.
    QTest::newRow("text hex") << FieldType::String << QVariant(u"$1F"_s) << u"$1F"_s << QVariant(31) << false << raises;
    // Above 2147483647, so a 32-bit reading would fail or lose digits.
    QTest::newRow("text 64-bit") << FieldType::String << QVariant(u"9000000000"_s) << u"9000000000"_s << QVariant(9000000000LL) << false << QVariant(9e9);
    QTest::newRow("text TRUE") << FieldType::String << QVariant(u"TRUE"_s) << u"TRUE"_s << raises << true << raises;
    QTest::newRow("text 1") << FieldType::String << QVariant(u"1"_s) << u"1"_s << QVariant(1) << true << QVariant(1.0);
    QTest::newRow("text word") << FieldType::String << QVariant(u"abc"_s) << u"abc"_s << raises << false << raises;
    // The false is only a filler: readings expects AsBoolean to raise for date-times.
    QTest::newRow("date-time") << FieldType::DateTime << QVariant(utc(1700000000)) << u"2023-11-14T22:13:20Z"_s << raises << false << raises;
    // 1500 ms is 1.5 s. The fraction appears here but not in the row above, where the milliseconds
    // are zero.
    QTest::newRow("date-time ms") << FieldType::DateTime << QVariant(QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC))
                                  << u"1970-01-01T00:00:01.500Z"_s << raises << false << raises;
}

void TestDataSet::readings()
{
    QFETCH(FieldType, type);
    QFETCH(QVariant, stored);
    QFETCH(QString, asString);
    QFETCH(QVariant, asInteger);
    QFETCH(bool, asBoolean);
    QFETCH(QVariant, asFloat);
    TDataSet set;
    set.SetFieldDefs({{u"F"_s, type, 0}});
    set.Open();
    set.Append();
    set.FieldByName(u"F"_s).SetValue(stored);
    set.Post();
    const TField field = set.FieldByName(u"f"_s);
    QCOMPARE(field.AsString(), asString);
    if (asInteger.isValid())
        QCOMPARE(field.AsInteger(), asInteger.toLongLong());
    else
        QVERIFY_THROWS_EXCEPTION(EConvertError, field.AsInteger());
    // The column is a plain bool and cannot be invalid, so the type decides whether an exception
    // is expected.
    if (type == FieldType::DateTime)
        QVERIFY_THROWS_EXCEPTION(EConvertError, field.AsBoolean());
    else
        QCOMPARE(field.AsBoolean(), asBoolean);
    if (asFloat.isValid())
        QCOMPARE(field.AsFloat(), asFloat.toDouble());
    else
        QVERIFY_THROWS_EXCEPTION(EConvertError, field.AsFloat());
    if (type == FieldType::DateTime)
        QCOMPARE(field.AsDateTime(), stored.toDateTime());
}

void TestDataSet::setValueConverts_data()
{
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QVariant>("stored"); // invalid with rejected: EConvertError
    QTest::addColumn<bool>("rejected");

    QTest::newRow("int to text") << FieldType::String << QVariant(5) << QVariant(u"5"_s) << false;
    QTest::newRow("bytes to text") << FieldType::String << QVariant(QByteArray("x")) << QVariant() << true;
    QTest::newRow("int to integer") << FieldType::Integer << QVariant(5) << QVariant(qint64(5)) << false;
    QTest::newRow("whole float to integer") << FieldType::Integer << QVariant(5.0) << QVariant(qint64(5)) << false;
    QTest::newRow("fraction to integer") << FieldType::Integer << QVariant(5.5) << QVariant() << true;
    // 2^63 is one more than the largest qint64, so a plain cast would turn it negative.
    QTest::newRow("huge unsigned to integer") << FieldType::Integer << QVariant(quint64(1) << 63) << QVariant() << true;
    QTest::newRow("text to float") << FieldType::Float << QVariant(u"1.25"_s) << QVariant(1.25) << false;
    QTest::newRow("text False to boolean") << FieldType::Boolean << QVariant(u"false"_s) << QVariant(false) << false;
    QTest::newRow("text yes to boolean") << FieldType::Boolean << QVariant(u"yes"_s) << QVariant() << true;
    // 08:00 at eight hours ahead of UTC is the same instant as 00:00 UTC, the form in which it is
    // stored.
    QTest::newRow("local date-time to UTC") << FieldType::DateTime
        << QVariant(QDateTime(QDate(2024, 1, 2), QTime(8, 0), Qt::OffsetFromUTC, 8 * 3600))
        << QVariant(QDateTime(QDate(2024, 1, 2), QTime(0, 0), Qt::UTC)) << false;
    QTest::newRow("ISO text to date-time") << FieldType::DateTime << QVariant(u"2024-01-02T00:00:00Z"_s)
        << QVariant(QDateTime(QDate(2024, 1, 2), QTime(0, 0), Qt::UTC)) << false;
    QTest::newRow("year 10000") << FieldType::DateTime << QVariant(QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC))
                                << QVariant() << true;
    QTest::newRow("text to bytes") << FieldType::Bytes << QVariant(u"x"_s) << QVariant() << true;
    // Has the same invalid stored value as the rejected rows; the last column tells them apart.
    QTest::newRow("null stays null") << FieldType::Integer << QVariant() << QVariant() << false;
}

void TestDataSet::setValueConverts()
{
    QFETCH(FieldType, type);
    QFETCH(QVariant, input);
    QFETCH(QVariant, stored);
    QFETCH(bool, rejected);
    TDataSet set;
    set.SetFieldDefs({{u"F"_s, type, 0}});
    set.Open();
    set.Append();
    if (rejected) {
        QVERIFY_THROWS_EXCEPTION(EConvertError, set.FieldByName(u"F"_s).SetValue(input));
        return;
    }
    set.FieldByName(u"F"_s).SetValue(input);
    set.Post();
    const QVariant value = set.Rows().first().first();
    // QVariant compares numbers across types, so an int 5 would equal a qint64 5. The type needs a
    // check of its own.
    QCOMPARE(value.typeId(), stored.typeId());
    QCOMPARE(value, stored);
    // What SetValue stores, the packet carries.
    QCOMPARE(DataPacket::decode(set.Data()).rows.first().first(), stored);
}

QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_dataset.moc"
