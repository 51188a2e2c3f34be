#include "common/AccountSetFields.h"
#include "data/DataSet.h"
#include "support/FileSizeLimit.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The default exit code of -1 stands for a tool that did not start, finish in time or exit
// normally; no test expects it.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

const QString secret = u"Pa55-秘密"_s;

unsigned modeOf(const QString &path)
{
    struct stat info {};
    // Gives 0 when the file cannot be examined, so a missing file fails the mode checks.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// A new file without a secret gets the mode the umask leaves.
unsigned usualMode()
{
    // The mask can only be read by setting one, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a umask of 022 this is 0666 & ~022 = 0644.
    return 0666u & ~unsigned(mask);
}

QList<Row> rowsOf(const QString &path)
{
    TDataSet set;
    set.LoadFromFile(path);
    return set.Rows();
}

int markCount(const QList<Row> &rows)
{
    int marks = 0;
    for (const Row &row : rows)
        marks += row.at(0).toString() == activeAccountMark();
    return marks;
}

// Entered while the program has one thread.
[[maybe_unused]] const bool ownNamespace = SmallDisk::enterOwnNamespace();

} // namespace

class TestAccountSet final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void commandsEndToEnd();
    void keepsOtherFields();
    void fullDiskKeepsTheAccountSets_data();
    void fullDiskKeepsTheAccountSets();
    void badArguments_data();
    void badArguments();

private:
    Run run(const QStringList &args, const QByteArray &input = {}, rlim_t fileSizeLimit = 0);
    QString dataFile() const { return m_dir->filePath(u"Data.dat"_s); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

// QtTest calls this before every function and row; assigning the new folder deletes the previous
// one.
void TestAccountSet::init() { m_dir = std::make_unique<QTemporaryDir>(); }

Run TestAccountSet::run(const QStringList &args, const QByteArray &input, rlim_t fileSizeLimit)
{
    QProcess process;
    if (fileSizeLimit > 0)
        LimitChildFileSize(process, fileSizeLimit);
    process.setWorkingDirectory(m_dir->path());
    process.start(QStringLiteral(WMS_BIN_DIR "/wms-accountset"), args);
    if (!process.waitForStarted(10000))
        return {};
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

void TestAccountSet::commandsEndToEnd()
{
    // No --file: Data.dat in the current folder.
    Run r = run({u"add"_s, u"--name"_s, u"演示帐套"_s, u"--ip"_s, u"127.0.0.1"_s, u"--port"_s,
                 u"211"_s, u"--active"_s});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(modeOf(dataFile()), usualMode()); // nothing secret yet
    QCOMPARE(rowsOf(dataFile()).size(), 1);

    // The password goes in through standard input with a line end, which is not part of what is
    // stored: column 6 is compared with the bare secret below.
    r = run({u"--file"_s, dataFile(), u"add"_s, u"--name"_s, u"Second"_s, u"--ip"_s,
             u"10.1.2.3"_s, u"--port"_s, u"4000"_s, u"--password-stdin"_s},
            secret.toUtf8() + "\n");
    QCOMPARE(r.exitCode, 0);
    QVERIFY(!r.out.contains(secret) && !r.err.contains(secret));
    // The file made earlier with the usual mode must be closed to others once it holds a password.
    QCOMPARE(modeOf(dataFile()), 0600u);

    r = run({u"list"_s});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(!r.out.contains(secret) && !r.err.contains(secret), qPrintable(r.out));
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[1].startsWith(u"1  √"_s) && lines[1].contains(u"演示帐套"_s)
                 && lines[1].contains(u"127.0.0.1  211"_s) && !lines[1].contains(u"(set)"_s),
             qPrintable(lines[1]));
    QVERIFY2(lines[2].contains(u"Second"_s) && lines[2].contains(u"(set)"_s)
                 && !lines[2].contains(activeAccountMark()),
             qPrintable(lines[2]));

    QList<Row> rows = rowsOf(dataFile());
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1].at(6).toString(), secret); // DcomPassWord, as the tool's reader needs it
    QCOMPARE(rows[1].at(10), QVariant(qint64(4000)));

    // Numbers on the command line start at 1, so 2 is rows[1]; a count of 1 shows that the first
    // set lost its mark.
    QCOMPARE(run({u"activate"_s, u"2"_s}).exitCode, 0);
    rows = rowsOf(dataFile());
    QCOMPARE(markCount(rows), 1);
    QCOMPARE(rows[1].at(0).toString(), activeAccountMark());

    QCOMPARE(run({u"add"_s, u"--name"_s, u"Third"_s, u"--ip"_s, u"10.1.2.4"_s, u"--port"_s,
                  u"4001"_s, u"--active"_s}).exitCode, 0);
    rows = rowsOf(dataFile());
    QCOMPARE(markCount(rows), 1);
    QCOMPARE(rows[2].at(0).toString(), activeAccountMark());
    // Adding a set without a password must not loosen the mode again.
    QCOMPARE(modeOf(dataFile()), 0600u);

    QCOMPARE(run({u"remove"_s, u"1"_s}).exitCode, 0);
    // Removing number 1 moves the later sets up, and the password moves with its set.
    rows = rowsOf(dataFile());
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].at(1).toString(), u"Second"_s);
    QCOMPARE(rows[0].at(6).toString(), secret);
    // Hidden files are listed too, so a leftover temporary or backup copy would show.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"Data.dat"_s});
}

void TestAccountSet::fullDiskKeepsTheAccountSets_data()
{
    QTest::addColumn<bool>("realDisk");
    QTest::newRow("file-size limit") << false;
    QTest::newRow("full disk") << true;
}

// The tool fails, says why, and every account set stays: under a file-size limit (EFBIG) and
// with Data.dat on a small tmpfs filled up (ENOSPC).
void TestAccountSet::fullDiskKeepsTheAccountSets()
{
    QFETCH(bool, realDisk);
    if (realDisk)
        SKIP_WITHOUT_SMALL_DISK();
    std::optional<SmallDiskMount> disk;
    if (realDisk) {
        disk.emplace(m_dir->path(), 1 << 20);
        QVERIFY2(disk->mounted(), qPrintable(disk->why()));
    }
    const QStringList add{u"add"_s, u"--name"_s, u"演示帐套"_s, u"--ip"_s, u"127.0.0.1"_s,
                          u"--port"_s, u"211"_s};
    QCOMPARE(run(add).exitCode, 0);
    QCOMPARE(run(add).exitCode, 0);
    const QList<Row> before = rowsOf(dataFile());
    QCOMPARE(before.size(), 2);
    if (realDisk)
        QVERIFY2(disk->fillLeaving(64), qPrintable(disk->why()));

    const Run r = run(add, {}, realDisk ? 0 : 64);
    QVERIFY2(r.exitCode != 0, qPrintable(r.out));
    QVERIFY2(!r.out.contains(u"Added"_s), qPrintable(r.out));
    const QString reason = realDisk ? u"磁盘空间不足"_s : u"文件超过了允许的大小"_s;
    QVERIFY2(r.err.contains(u"无法写入文件“Data.dat”："_s + reason), qPrintable(r.err));
    QCOMPARE(rowsOf(dataFile()), before);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"Data.dat"_s});
}

void TestAccountSet::keepsOtherFields()
{
    // A file with a field of its own and values the tool does not write.
    FieldDefs fields = accountSetFields();
    // Appended at the end, so the column numbers of the known fields stay as they are.
    fields.append({u"Remark"_s, FieldType::String, 40});
    TDataSet set;
    set.SetFieldDefs(fields);
    set.Open();
    set.Append();
    set.FieldByName(u"State"_s).SetValue(activeAccountMark());
    set.FieldByName(u"SocketGuid"_s).SetValue(u"{383E558D-664F-8514-20FD-E46BD1ED997B}"_s);
    set.FieldByName(u"LinkSource"_s).SetValue(u"lan"_s);
    set.FieldByName(u"Remark"_s).SetValue(u"kept"_s);
    set.FieldByName(u"SocketPort"_s).SetValue(211);
    set.Post();
    set.SaveToFile(dataFile());
    // Kept to check that the tool's rewrite of the file returns this row unchanged.
    const Row before = set.Rows().first();

    QCOMPARE(run({u"add"_s, u"--name"_s, u"New"_s, u"--ip"_s, u"::1"_s, u"--port"_s, u"9"_s}).exitCode, 0);
    TDataSet after;
    after.LoadFromFile(dataFile());
    QCOMPARE(after.Fields(), fields);
    QCOMPARE(after.Rows().first(), before);
    QCOMPARE(after.Rows().at(1).at(8).toString(), u"::1"_s);
    QVERIFY(after.Rows().at(1).at(11).isNull());
}

// Expected codes are 2 when arguments, input or an account-set number are refused, and 1 when the
// data file or its folder cannot be used.
void TestAccountSet::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");

    // Stops after --port so that a row can append a value; mid(0, 5) keeps the first five of its
    // six entries and so drops --port.
    const QStringList add{u"add"_s, u"--name"_s, u"N"_s, u"--ip"_s, u"127.0.0.1"_s, u"--port"_s};
    QTest::newRow("no command") << QStringList{} << QByteArray() << 2 << u"no command given"_s;
    QTest::newRow("unknown command") << QStringList{u"frob"_s} << QByteArray() << 2 << u"unknown command 'frob'"_s;
    QTest::newRow("unknown option") << QStringList{u"list"_s, u"--colour"_s} << QByteArray() << 2 << u"colour"_s;
    QTest::newRow("add without port") << add.mid(0, 5) << QByteArray() << 2 << u"add needs --name, --ip and --port"_s;
    QTest::newRow("port zero") << add + QStringList{u"0"_s} << QByteArray() << 2 << u"'0' is not a port from 1 to 65535"_s;
    QTest::newRow("port word") << add + QStringList{u"http"_s} << QByteArray() << 2 << u"'http' is not a port"_s;
    QTest::newRow("host name") << QStringList{u"add"_s, u"--name"_s, u"N"_s, u"--ip"_s, u"server"_s, u"--port"_s, u"1"_s}
                               << QByteArray() << 2 << u"'server' is not a numeric IP address"_s;
    // 101 characters of 2 bytes in GBK make 202, just over 200; the limit counts bytes, not
    // characters.
    QTest::newRow("name too long") << QStringList{u"add"_s, u"--name"_s, u"帐"_s.repeated(101), u"--ip"_s, u"1.2.3.4"_s, u"--port"_s, u"1"_s}
                                   << QByteArray() << 2 << u"202 bytes in GBK, more than the 200 of field ztmc"_s;
    QTest::newRow("no password given") << add + QStringList{u"1"_s, u"--password-stdin"_s} << QByteArray()
                                       << 2 << u"no password on standard input"_s;
    QTest::newRow("option of add on list") << QStringList{u"list"_s, u"--active"_s} << QByteArray() << 2 << u"belong to add"_s;
    QTest::newRow("activate without number") << QStringList{u"activate"_s} << QByteArray() << 2 << u"needs one account-set number"_s;
    // badArguments() adds one set beforehand, so 1 is the only number to choose.
    QTest::newRow("activate out of range") << QStringList{u"activate"_s, u"3"_s} << QByteArray() << 2 << u"choose 1 to 1"_s;
    QTest::newRow("remove zero") << QStringList{u"remove"_s, u"0"_s} << QByteArray() << 2 << u"there is no account set 0"_s;
    // A plain number conversion would read +1 as 1, a set that exists, so the sign itself has to
    // be refused.
    QTest::newRow("remove sign") << QStringList{u"remove"_s, u"+1"_s} << QByteArray() << 2 << u"there is no account set +1"_s;
    QTest::newRow("missing folder") << QStringList{u"--file"_s, u"absent/Data.dat"_s} + add + QStringList{u"1"_s}
                                    << QByteArray() << 1 << u"文件夹不存在"_s;
    QTest::newRow("missing file") << QStringList{u"--file"_s, u"none.dat"_s, u"remove"_s, u"1"_s} << QByteArray()
                                  << 1 << u"'none.dat' does not exist"_s;
    QTest::newRow("list of a missing file")
        << QStringList{u"--file"_s, u"absent/Data.dat"_s, u"list"_s} << QByteArray() << 1
        << u"'absent/Data.dat' does not exist"_s;
    QTest::newRow("damaged file") << QStringList{u"--file"_s, u"damaged.dat"_s, u"list"_s} << QByteArray()
                                  << 1 << u"已损坏"_s;
}

void TestAccountSet::badArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    QCOMPARE(run({u"add"_s, u"--name"_s, u"Only"_s, u"--ip"_s, u"1.2.3.4"_s, u"--port"_s, u"5"_s}).exitCode, 0);
    QFile damaged(m_dir->filePath(u"damaged.dat"_s));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray::fromHex("d9d9f7a266"));
    damaged.close();
    // Taken before the run: a refused command must leave Data.dat the same byte for byte.
    const QByteArray before = [&] {
        QFile f(dataFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    const Run r = run(args, input);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.startsWith(u"wms-accountset: "_s) && r.err.contains(error), qPrintable(r.err));
    QFile after(dataFile());
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
    // The add into a missing folder must report it and not create it.
    QVERIFY(!QDir(m_dir->filePath(u"absent"_s)).exists());
}

QTEST_GUILESS_MAIN(TestAccountSet)
#include "tst_accountset.moc"
