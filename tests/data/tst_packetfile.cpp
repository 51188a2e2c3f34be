/*
 * Checks that packet files are written whole, read back exactly, and refused with EFileError when
 * they are damaged. A file on disk is fileMark, three bytes long, followed by an encoded packet.
 * The tests produce files through PacketFile::write, or byte by byte with writeRaw to get contents
 * the writer would not make, and load them through PacketFile::read or TDataSet. They share the
 * field list, the sample rows and one temporary folder, where each test uses file names of its
 * own.
 */
#include "data/CborBytes.h"
#include "data/DataSet.h"
#include "data/RowCompare.h"
#include "platform/Errors.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace cbor;

namespace {

// The order must match the values sampleRows() appends. Each column has a different type, so one
// round trip covers all six.
const FieldDefs fields{{u"CKDM"_s, FieldType::String, 10}, {u"Qty"_s, FieldType::Integer, 0},
                       {u"Price"_s, FieldType::Float, 0},  {u"Open"_s, FieldType::Boolean, 0},
                       {u"At"_s, FieldType::DateTime, 0},  {u"Pic"_s, FieldType::Bytes, 0}};

// Fixed values, so that two calls encode to the same bytes. Row 5, for example, holds Qty 4997,
// Price 1.25, Open false and five bytes of value 5, while rows 0, 3, 6 and 9 have a null Pic. Row
// 0 has the negative Qty -3, and row 4 has the Price 1.0, which must come back as a float and not
// as an integer.
QList<Row> sampleRows()
{
    QList<Row> rows;
    for (int i = 0; i < 12; ++i)
        rows.append({u"仓库%1"_s.arg(i), qint64(i * 1000 - 3), i / 4.0, i % 2 == 0,
                     QDateTime::fromSecsSinceEpoch(1700000000 + i, Qt::UTC),
                     i % 3 ? QVariant(QByteArray(i, char(i))) : QVariant()});
    return rows;
}

// A failed check here marks the test as failed but returns only from this helper; the caller goes
// on. The file is closed on return, so the bytes can be read at once.
void writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty, which differs from any expected content that starts
// with the mark.
QByteArray readRaw(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestPacketFile final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrip();
    void readsHandBuiltFile();
    void rejects_data();
    void rejects();
    void replacesWholeOrNotAtAll_data();
    void replacesWholeOrNotAtAll();
    void missingFolderIsAnError();
    void ownerOnlyPermissions();
    void survivesMutations();

private:
    QTemporaryDir m_dir;
};

void TestPacketFile::roundTrip()
{
    const QString path = m_dir.filePath(u"round.dat"_s);
    const QByteArray packet = DataPacket::encode(fields, sampleRows());
    PacketFile::write(path, packet);
    QCOMPARE(readRaw(path), fileMark + packet);
    FieldDefs readFields;
    // Starts at a value no file can give, so a count that read() left unset would show.
    qsizetype count = -1;
    QCOMPARE(PacketFile::read(path, &readFields, &count), packet);
    QCOMPARE(readFields, fields);
    QCOMPARE(count, 12);
}

void TestPacketFile::readsHandBuiltFile()
{
    const QString path = m_dir.filePath(u"foreign.dat"_s);
    // The packet is put together from the CBOR helpers and not by DataPacket::encode, so the
    // reader is checked against bytes its own encoder did not produce. The three escaped bytes are
    // the UTF-8 form of √.
    writeRaw(path, fileMark + packet({field("State", "string", 20), field("SocketPort", "integer")},
                                     openArray({array({text("\xe2\x88\x9a"), unum(211)})})));
    TDataSet set;
    set.LoadFromFile(path);
    QCOMPARE(set.RecordCount(), 1);
    // The file spells the field "State"; finding it as "state" shows that the lookup ignores
    // letter case.
    QCOMPARE(set.FieldByName(u"state"_s).AsString(), u"√"_s);
    QCOMPARE(set.FieldByName(u"SocketPort"_s).AsInteger(), 211);
}

void TestPacketFile::rejects_data()
{
    QTest::addColumn<QByteArray>("content"); // written as the file unless empty-named cases
    QTest::addColumn<QString>("kind");       // "file", "missing", "folder", "huge"
    QTest::addColumn<QString>("error");

    const QByteArray valid = fileMark + DataPacket::encode(fields, sampleRows());
    // The 4096 bytes are filled as 1024 32-bit words from a fixed seed, so each run tests the same
    // garbage.
    QByteArray garbage(4096, '\0');
    QRandomGenerator random(7);
    random.fillRange(reinterpret_cast<quint32 *>(garbage.data()), garbage.size() / 4);

    QTest::newRow("missing") << QByteArray() << u"missing"_s << u"文件不存在"_s;
    QTest::newRow("folder") << QByteArray() << u"folder"_s << u"它不是普通文件"_s;
    QTest::newRow("empty") << QByteArray() << u"file"_s << u"文件是空的"_s;
    QTest::newRow("larger than 1 GiB") << QByteArray() << u"huge"_s << u"文件大于1 GB"_s;
    // Shorter than the mark itself, so the comparison must cope with a file that ends inside it.
    QTest::newRow("two bytes") << QByteArray::fromHex("d9d9") << u"file"_s << u"开头没有数据文件的标记"_s;
    // The position in the message counts from the start of the file: the mark takes bytes 0 to 2,
    // so the missing packet would begin at byte 3.
    QTest::newRow("mark only") << fileMark << u"file"_s << u"数据包为空（第3字节）"_s;
    QTest::newRow("packet without mark") << valid.mid(3) << u"file"_s << u"开头没有数据文件的标记"_s;
    QTest::newRow("random bytes") << garbage << u"file"_s << u"开头没有数据文件的标记"_s;
    QTest::newRow("random after the mark") << fileMark + garbage << u"file"_s << u"已损坏："_s;
    QTest::newRow("truncated") << valid.left(valid.size() / 2) << u"file"_s << u"数据提前结束"_s;
    QTest::newRow("trailing data") << valid + valid << u"file"_s << u"数据包结束后还有多余的数据"_s;
}

void TestPacketFile::rejects()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, kind);
    QFETCH(QString, error);
    // The data tag gives each case its own path. For the kind "missing" nothing is created there.
    const QString path = m_dir.filePath(u"bad-"_s + QString::fromLatin1(QTest::currentDataTag()));
    if (kind == u"file"_s) {
        writeRaw(path, content);
    } else if (kind == u"folder"_s) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == u"huge"_s) {
        QFile file(path); // sparse: costs no disk, and must cost no memory either
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(PacketFile::maxFileSize + 1));
    }
    try {
        TDataSet set;
        set.LoadFromFile(path);
        QFAIL("the file was accepted");
    } catch (const EFileError &e) {
        QVERIFY2(e.message().contains(error), qPrintable(e.message()));
        // The message must name the file as well as the reason, since the user sees nothing else
        // to tell which file is meant.
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
    }
}

void TestPacketFile::replacesWholeOrNotAtAll_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("limit");
    // A small packet fails only when the last bytes are flushed; a big one while writing.
    QTest::newRow("small, fails at the end") << DataPacket::encode(fields, sampleRows()) << 64;
    // One value of 1,048,576 bytes against a limit of 65,536, so the limit is met long before the
    // packet ends.
    QTest::newRow("big, fails part-way")
        << DataPacket::encode({{u"B"_s, FieldType::Bytes, 0}}, {{QByteArray(1 << 20, 'x')}})
        << 64 * 1024;
}

void TestPacketFile::replacesWholeOrNotAtAll()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, limit);
    // A folder of its own, because the listing at the end must show Data.dat and nothing else.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Data.dat"_s);
    // One row first and then two: the second write has an existing file to replace, and the
    // failing write below must leave that second version.
    const QByteArray before = DataPacket::encode(fields, sampleRows().mid(0, 1));
    PacketFile::write(path, before);
    const QByteArray after = DataPacket::encode(fields, sampleRows().mid(0, 2));
    PacketFile::write(path, after);
    QCOMPARE(readRaw(path), fileMark + after);

    // A write that fails leaves the earlier file as it was, nothing beside it, and says why.
    {
        // The block bounds the life of the lowered limit, as later tests in this process write
        // files larger than 64 bytes.
        FileSizeLimit lowered{rlim_t(limit)};
        QVERIFY(lowered.ok());
        try {
            PacketFile::write(path, packet);
            QFAIL("a write past the limit reported success");
        } catch (const EFileError &e) {
            QCOMPARE(e.message(), u"无法写入文件“%1”：文件超过了允许的大小"_s.arg(path));
        }
    }
    QCOMPARE(readRaw(path), fileMark + after);
    // Hidden files are listed too, so a temporary file left under a dotted name would be noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"Data.dat"_s});
}

void TestPacketFile::missingFolderIsAnError()
{
    const QString folder = m_dir.filePath(u"absent"_s);
    try {
        PacketFile::write(folder + u"/x.dat"_s, DataPacket::encode(fields, {}));
        QFAIL("wrote into a missing folder");
    } catch (const EFileError &e) {
        QVERIFY2(e.message().contains(u"文件夹不存在"_s), qPrintable(e.message()));
    }
    // The failed write must not have created the folder on its way.
    QVERIFY(!QDir(folder).exists());
}

void TestPacketFile::ownerOnlyPermissions()
{
    const QString path = m_dir.filePath(u"secret.dat"_s);
    PacketFile::write(path, DataPacket::encode(fields, {}));
    // The file already exists with default permissions here, so this shows that a replacement
    // takes the permissions asked for and does not keep the old ones.
    PacketFile::write(path, DataPacket::encode(fields, sampleRows()),
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type bits; 0600 is read and write for the owner alone.
    QCOMPARE(info.st_mode & 0777, 0600u);
    QCOMPARE(PacketFile::read(path), DataPacket::encode(fields, sampleRows()));
}

// Thousands of deterministic damages of a valid file: each one loads or raises EFileError,
// and the full decode agrees with the checking pass.
void TestPacketFile::survivesMutations()
{
    const QByteArray valid = fileMark + DataPacket::encode(fields, sampleRows());
    const QString path = m_dir.filePath(u"mutant.dat"_s);
    // The fixed seed makes a failing mutant appear again at the same step of the next run.
    QRandomGenerator random(20240501);
    int loaded = 0;
    int refused = 0;
    for (int i = 0; i < 3000; ++i) {
        QByteArray bytes = valid;
        // One to three edits, each made to the result of the one before.
        const int edits = 1 + int(random.bounded(3));
        for (int e = 0; e < edits; ++e) {
            const qsizetype at = random.bounded(int(bytes.size()));
            switch (random.bounded(4)) {
            case 0:
                // Flips a single bit, the smallest damage there is.
                bytes[at] = char(bytes[at] ^ char(1 << random.bounded(8)));
                break;
            case 1:
                bytes.truncate(at);
                break;
            case 2:
                bytes.insert(at, char(random.bounded(256)));
                break;
            default:
                bytes[at] = char(random.bounded(256));
                break;
            }
            // Truncating at position 0 leaves nothing, and the next edit would then have no
            // position to choose. Starting again from the valid file avoids that.
            if (bytes.isEmpty())
                bytes = valid;
        }
        writeRaw(path, bytes);
        TDataSet set;
        try {
            set.LoadFromFile(path);
        } catch (const EFileError &) {
            // Only EFileError counts as a refusal; an exception of another type is not caught here
            // and fails the test.
            ++refused;
            continue;
        }
        // What the checking pass let through decodes fully, with the same fields and count.
        const DecodedPacket full = DataPacket::decode(bytes.mid(3));
        QCOMPARE(full.fields, set.Fields());
        QCOMPARE(full.rows.size(), set.RecordCount());
        QCOMPARE(rowsDiffer(set.Rows(), full.rows), QString());
        ++loaded;
    }
    // Both outcomes occur, so the damages reach past the first bytes.
    QVERIFY(loaded > 0);
    // Without both counts the loop could pass while checking nothing, for example if every mutant
    // were refused at the mark.
    QVERIFY(refused > 0);
}

QTEST_GUILESS_MAIN(TestPacketFile)
#include "tst_packetfile.moc"
