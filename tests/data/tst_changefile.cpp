// Changes kept beside a packet file: applied by every read of the file, for the one version of
// the file they were written for only.
#include "data/ChangeFile.h"
#include "data/DataSet.h"
#include "data/RowCompare.h"
#include "platform/Errors.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The key column CKDM must stay first, because changes() names it by its index 0.
const FieldDefs fields{{u"CKDM"_s, FieldType::String, 10}, {u"CKMC"_s, FieldType::String, 40},
                       {u"Qty"_s, FieldType::Integer, 0}};

Row row(const QString &key, const QString &name, qint64 qty) { return {key, name, qty}; }

const QList<Row> baseRows{row(u"CK01"_s, u"一号库"_s, 1), row(u"CK02"_s, u"二号库"_s, 2),
                          row(u"CK03"_s, u"三号库"_s, 3)};

// PacketFile::read already merges in the change file beside path, so these are the rows any reader
// sees, not the bare base.
QList<Row> rowsOf(const QString &path) { return DataPacket::decode(PacketFile::read(path)).rows; }

// The stamp ties a change file to one state of the base file, so take it after the base is
// written. A file that cannot be opened gives a default Stamp.
ChangeFile::Stamp stampOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? ChangeFile::stampOf(file.handle()) : ChangeFile::Stamp{};
}

// keys names every row touched, and rows holds only the new contents. A key without a row is
// therefore a deletion, and a key with one is a change or an addition. With keys CK01, CK02, CK09
// and rows for CK09 and CK02, CK01 goes, CK02 is replaced and CK09 is appended.
PacketChanges changes(const QStringList &keys, const QList<Row> &rows)
{
    PacketChanges c;
    c.version = "db 7";
    c.keyField = 0;
    for (const QString &key : keys)
        c.keys.insert(key.toUtf8());
    c.rows = DataPacket::encode(fields, rows);
    return c;
}

} // namespace

// Lets a PacketChanges travel through the QVariant-based test table to QFETCH.
Q_DECLARE_METATYPE(PacketChanges)

class TestChangeFile final : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Data rows of one test may reuse a name: the whole write also removes the change file the
    // previous row left behind.
    QString writeBase(const QString &name)
    {
        const QString path = m_dir.filePath(name + u".dat"_s);
        PacketFile::write(path, DataPacket::encode(fields, baseRows));
        return path;
    }

private Q_SLOTS:
    void appliedOnRead_data()
    {
        QTest::addColumn<PacketChanges>("kept");
        QTest::addColumn<QList<Row>>("expected");
        const Row renamed = row(u"CK02"_s, u"新二号库"_s, 20);
        const Row added = row(u"CK09"_s, u"九号库"_s, 9);
        QTest::newRow("changed in place") << changes({u"CK02"_s}, {renamed})
                                          << QList<Row>{baseRows[0], renamed, baseRows[2]};
        QTest::newRow("deleted") << changes({u"CK01"_s}, {}) << QList<Row>{baseRows[1], baseRows[2]};
        QTest::newRow("added at the end") << changes({u"CK09"_s}, {added})
                                          << QList<Row>{baseRows[0], baseRows[1], baseRows[2], added};
        // The change packet lists the added row before the renamed one, yet the renamed row is
        // expected first. A changed row keeps its place in the base, whatever the order in the
        // packet.
        QTest::newRow("all at once")
            << changes({u"CK01"_s, u"CK02"_s, u"CK09"_s}, {added, renamed})
            << QList<Row>{renamed, baseRows[2], added};
        // Deleting a key the base does not hold leaves all three rows as they were and raises no
        // error.
        QTest::newRow("a deleted key never held") << changes({u"CK77"_s}, {}) << baseRows;
    }

    void appliedOnRead()
    {
        QFETCH(PacketChanges, kept);
        QFETCH(QList<Row>, expected);
        const QString path = writeBase(u"applied"_s);
        ChangeFile::write(path, stampOf(path), kept);
        QCOMPARE(rowsDiffer(rowsOf(path), expected), QString());
        // The data set reads the same, and counts the rows with the changes.
        TDataSet set;
        set.LoadFromFile(path);
        QCOMPARE(set.RecordCount(), int(expected.size()));
        // The result tests false when the stamp does not match, so it is checked before it is
        // dereferenced.
        const auto read = ChangeFile::read(path, stampOf(path));
        QVERIFY(read);
        QCOMPARE(read->version, kept.version);
        QCOMPARE(read->keys, kept.keys);
    }

    void belongToOneVersionOfTheFile()
    {
        // Deleting CK01 makes the row count tell the outcome: 2 rows when the change file is
        // applied, 3 when it is ignored.
        const PacketChanges kept = changes({u"CK01"_s}, {});
        const QString path = writeBase(u"versioned"_s);
        ChangeFile::write(path, stampOf(path), kept);
        QCOMPARE(rowsOf(path).size(), 2);

        // A copy of the folder: the copy is another file, whose base alone is read.
        const QString copy = m_dir.filePath(u"copied.dat"_s);
        QVERIFY(QFile::copy(path, copy));
        // The change file is copied too, under the name looked up for the copy, so only the stamp
        // can keep it from being applied.
        QVERIFY(QFile::copy(ChangeFile::nameFor(path), ChangeFile::nameFor(copy)));
        QCOMPARE(rowsDiffer(rowsOf(copy), baseRows), QString());
        QVERIFY(!ChangeFile::read(copy, stampOf(copy)));

        // A whole write takes the change file with the file it replaces.
        ChangeFile::write(path, stampOf(path), kept);
        QCOMPARE(rowsOf(path).size(), 2);
        PacketFile::write(path, DataPacket::encode(fields, {baseRows[2]}));
        // Checked before the next read, so that it is the write itself that must have removed the
        // change file.
        QVERIFY(!QFile::exists(ChangeFile::nameFor(path)));
        QCOMPARE(rowsDiffer(rowsOf(path), {baseRows[2]}), QString());
    }

    void damagedIsAnError_data()
    {
        QTest::addColumn<int>("cut"); // bytes cut from the end, -1: one added
        QTest::addColumn<bool>("otherFields");
        QTest::addColumn<QString>("error");
        QTest::newRow("truncated") << 5 << false << u"versioned.chg”已损坏"_s;
        QTest::newRow("trailing byte") << -1 << false << u"versioned.chg”已损坏"_s;
        QTest::newRow("rows of other fields") << 0 << true << u"字段与数据文件的不同"_s;
    }

    void damagedIsAnError()
    {
        QFETCH(int, cut);
        QFETCH(bool, otherFields);
        QFETCH(QString, error);
        const QString path = writeBase(u"versioned"_s);
        PacketChanges kept = changes({u"CK01"_s}, {});
        // This change file is intact, but its packet has one field where the base has three, so
        // its rows could not be merged.
        if (otherFields)
            kept.rows = DataPacket::encode({{u"Other"_s, FieldType::String, 5}}, {});
        ChangeFile::write(path, stampOf(path), kept);
        QFile file(ChangeFile::nameFor(path));
        QVERIFY(file.open(QIODevice::ReadWrite));
        if (cut > 0)
            QVERIFY(file.resize(file.size() - cut));
        else if (cut < 0)
            QVERIFY(file.seek(file.size()) && file.write("\0", 1) == 1);
        // Closing flushes the added byte. PacketFile::read opens the file on its own and would
        // otherwise see it undamaged.
        file.close();
        try {
            PacketFile::read(path);
            // QFAIL records the failure and returns from the test, so it does not end up in the
            // handler below.
            QFAIL("the damaged change file was passed over");
        } catch (const EFileError &e) {
            QVERIFY2(e.message().contains(error), qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestChangeFile)
#include "tst_changefile.moc"
