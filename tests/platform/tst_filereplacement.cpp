/*
 * Replaces files through WriteWholeFile, FileReplacement and TIniFile and checks what is left on
 * disk after success, failure and cancelling. The rule under test is that a path holds either the
 * complete old content or the complete new one, with no leftover beside it. The writers are stored
 * as functions of a path, so the same failure checks run over all of them, once under a lowered
 * file-size limit and once on a small disk that has been filled. The other tests cover
 * permissions, a replacement dropped without commit, and the wording of errors.
 */
#include "platform/AnsiCodec.h"
#include "platform/Errors.h"
#include "platform/FileReplacement.h"
#include "platform/IniFile.h"
#include "support/FileSizeLimit.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>
#include <tuple>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

using Writer = std::function<void(const QString &path)>;

// A file that cannot be opened reads as empty, so compare the result with content that is not
// empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives the permission bits alone, or 0 when stat fails, which matches none of the modes expected
// below.
unsigned modeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

} // namespace

// Lets QTest carry a Writer in a data column; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Writer)

// Entered while the program has one thread.
[[maybe_unused]] static const bool ownNamespace = SmallDisk::enterOwnNamespace();

class TestFileReplacement final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<Writer>("write");
        QTest::addColumn<int>("limit"); // the file-size limit, or the bytes the disk keeps free
        QTest::addColumn<bool>("realDisk");
        const QList<std::tuple<const char *, Writer, int>> writers{
            {"whole file, small", [](const QString &path) {
                 // These 35 bytes are past the limit of 8 but small enough for a buffer to hold,
                 // so an error that shows only on flushing must be reported too.
                 WriteWholeFile(path, "a few bytes that stay in no buffer\n");
             }, 8},
            {"whole file, big", [](const QString &path) {
                 WriteWholeFile(path, QByteArray(1 << 20, 'x'));
             }, 64 * 1024},
            {"in pieces", [](const QString &path) {
                 // 100 pieces of 1000 bytes against 50000: the first 50 just fit and the 51st goes
                 // over. Whether write or commit reports it does not matter, as the caller's try
                 // covers both.
                 FileReplacement file(path);
                 for (int i = 0; i < 100; ++i)
                     file.write(QByteArray(1000, char('a' + i % 26)));
                 file.commit();
             }, 50000},
            {"settings", [](const QString &path) {
                 // The old settings file is 26 bytes long, so rewriting it with a version of equal
                 // length passes the limit of 16.
                 TIniFile(path).WriteString(u"Version"_s, u"Version"_s, u"2.8.0.0"_s);
             }, 16}};
        for (const auto &[name, writer, limit] : writers) {
            QTest::addRow("%s, file-size limit", name) << writer << limit << false;
            QTest::addRow("%s, full disk", name) << writer << limit << true;
        }
    }

    // On a full disk the old file stays whole, nothing is left beside it, and the error
    // names the file and the reason: under a file-size limit (EFBIG) and on a small tmpfs
    // filled up (ENOSPC).
    void fullDiskKeepsTheOldFile()
    {
        QFETCH(Writer, write);
        QFETCH(int, limit);
        QFETCH(bool, realDisk);
        if (realDisk)
            SKIP_WITHOUT_SMALL_DISK();
        QTemporaryDir dir;
        std::optional<SmallDiskMount> disk;
        if (realDisk) {
            // Mounted before the old file is written, so that both the old and the new file live
            // on the small disk. Its 2 MiB leave room for the 1 MiB writer once the filling is
            // drained. Being declared after dir, it is destroyed before the folder is removed.
            disk.emplace(dir.path(), 2 << 20);
            QVERIFY2(disk->mounted(), qPrintable(disk->why()));
        }
        const QString path = dir.filePath(u"目标.ini"_s);
        const QByteArray old = "[Version]\nVersion=2.7.0.0\n";
        WriteWholeFile(path, old);
        QCOMPARE(readAll(path), old);
        {
            // The size limit holds for the whole process, so the block ends it before the retry
            // below, which has to succeed.
            std::optional<FileSizeLimit> lowered;
            if (realDisk) {
                QVERIFY2(disk->fillLeaving(limit), qPrintable(disk->why()));
            } else {
                lowered.emplace(rlim_t(limit));
                QVERIFY(lowered->ok());
            }
            try {
                write(path);
                QFAIL("a write past the limit reported success");
            } catch (const EFileError &e) {
                QCOMPARE(e.message(), u"无法写入文件“%1”：%2"_s.arg(
                                          path, realDisk ? u"磁盘空间不足"_s : u"文件超过了允许的大小"_s));
            }
        }
        QCOMPARE(readAll(path), old);
        // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"目标.ini"_s});
        // With room again the same write goes through.
        if (realDisk)
            disk->drain();
        write(path);
        QVERIFY(readAll(path) != old);
    }

    void keepsTheOldPermissions()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"keep.ini"_s);
        WriteWholeFile(path, "one");
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup));
        // Without a permissions argument the old file's mode carries over: 6 for the owner and 4
        // for the group give 0640, where a new file under the common umask 022 would get 0644.
        WriteWholeFile(path, "two");
        QCOMPARE(modeOf(path), 0640u);
        // Permissions that are passed in win over those of the old file.
        WriteWholeFile(path, "three", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(modeOf(path), 0600u);
        QCOMPARE(readAll(path), "three");
    }

    void cancelKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"old.txt"_s);
        WriteWholeFile(path, "old");
        {
            // Leaving the block destroys the object with its data uncommitted, which must discard
            // the new content.
            FileReplacement file(path);
            file.write("new");
        } // no commit: an error on the way, a copy that failed half-way
        QCOMPARE(readAll(path), "old");
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"old.txt"_s});
    }

    // The reason in Chinese: the clerk's words for the common causes, the C library's
    // Chinese text for the others, although this test runs under the C locale.
    void failureSaysWhy_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing folder") << u"absent"_s << u"文件夹不存在"_s;
        QTest::newRow("folder link to itself") << u"loop"_s << u"符号连接的层数过多"_s;
    }
    void failureSaysWhy()
    {
        QFETCH(QString, folder);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // A link that points to itself: resolving loop/x.txt never reaches a folder, and the
        // system gives up with ELOOP.
        QVERIFY(QFile::link(dir.filePath(u"loop"_s), dir.filePath(u"loop"_s)));
        const QString path = dir.filePath(folder + u"/x.txt"_s);
        try {
            WriteWholeFile(path, "x");
            QFAIL("wrote the file");
        } catch (const EFileWriteError &e) {
            // Both values go into one arg call, so a % in the path is not taken for a placeholder.
            QCOMPARE(e.message(), u"无法写入文件“%1”：%2"_s.arg(path, reason));
            // Apart too, for a message worded otherwise.
            QCOMPARE(e.fileName(), path);
            QCOMPARE(e.reason(), reason);
        }
    }
};

// Runs without an application object, so the file code must not depend on one.
QTEST_APPLESS_MAIN(TestFileReplacement)
#include "tst_filereplacement.moc"
