/*
 * Runs TIniFile over real files in a temporary folder and checks lookups, section listings, writes
 * that must keep the other lines, the choice between GBK and UTF-8, and the files, names and
 * values it has to refuse. Most tests write fixture bytes, call TIniFile on that path, then
 * compare the text it returns or the raw bytes left on disk. Chinese fixture text passes through
 * Ansi::encode where the disk should hold GBK, and through toUtf8 where it should hold UTF-8.
 * Tests share just the folder and a counter for file names, so none needs another to have run
 * first.
 */
#include "platform/AnsiCodec.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

class TestIniFile : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString writeFile(const QByteArray &bytes)
    {
        // The counter outlives the single data row, so the rows of one test get t1.ini, t2.ini and
        // so on and never meet each other's content.
        const QString name = m_dir.filePath(u"t%1.ini"_s.arg(++m_count));
        // QVERIFY returns without a value, which a function returning QString cannot do, so a
        // fixture that fails ends the run here.
        if (!writeFileAs(name, bytes))
            qFatal("cannot write fixture");
        return name;
    }
    static bool writeFileAs(const QString &name, const QByteArray &bytes)
    {
        QFile f(name);
        // A failed write gives -1 and a short one fewer bytes, so both come out false. The file
        // closes on return, before TIniFile opens it.
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    // A file that cannot be opened gives an empty array. The callers expect content that is not
    // empty, so their comparison still fails.
    QByteArray readFile(const QString &name)
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    int m_count = 0;

private Q_SLOTS:
    void read_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exact") << u"MessageClient"_s << u"host"_s << u"10.0.0.5"_s;
        QTest::newRow("any case") << u"MESSAGECLIENT"_s << u"PORT"_s << u"56885"_s;
        // The fixture line is "  IsRFID =  0  ": spaces go from both ends of the key and of the
        // value, leaving "0".
        QTest::newRow("trimmed") << u"rfid"_s << u"IsRFID"_s << u"0"_s;
        QTest::newRow("gbk value") << u"Supplier"_s << u"Name"_s << u"奥维软件"_s;
        QTest::newRow("missing key") << u"RFID"_s << u"Other"_s << u"dflt"_s;
        QTest::newRow("missing section") << u"Nope"_s << u"host"_s << u"dflt"_s;
        QTest::newRow("key of another section") << u"RFID"_s << u"host"_s << u"dflt"_s;
    }
    void read()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const QString name = writeFile("[MessageClient]\r\nhost=10.0.0.5\r\nPort = 56885\r\n"
                                       "[RFID]\r\n  IsRFID =  0  \r\n[Supplier]\r\nName="
                                       + Ansi::encode(u"奥维软件"_s) + "\r\n");
        // The default "dflt" stands nowhere in the fixture, so it can come back only when the
        // lookup found nothing.
        QCOMPARE(TIniFile(name).ReadString(section, key, u"dflt"_s), expected);
    }

    void sectionValues_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QStringList>("expected"); // key=value, in order
        // The comment line has an equals sign and is still left out, as is the line without one.
        // Keys keep the letter case of the file.
        QTest::newRow("in the file's order, trimmed")
            << u"Grid"_s << QStringList{u"TCK.Grid\\CKMC=120"_s, u"b=二"_s, u"TCK.Grid\\ckdm=64"_s};
        // The fixture has [Other] and later [other]. Their keys are joined in file order, z=9 of
        // the [grid2] between them stays out, and y is listed although its value is empty.
        QTest::newRow("any case, both parts") << u"OTHER"_s << QStringList{u"x=1"_s, u"y="_s};
        QTest::newRow("missing section") << u"Nope"_s << QStringList();
    }
    void sectionValues()
    {
        QFETCH(QString, section);
        QFETCH(QStringList, expected);
        const QString name = writeFile("[Grid]\r\nTCK.Grid\\CKMC=120\r\n; a comment=no\r\n no key here\r\n"
                                       " b = " + Ansi::encode(u"二"_s) + " \r\n\r\nTCK.Grid\\ckdm=64\r\n"
                                       "[Other]\r\nx=1\r\n[grid2]\r\nz=9\r\n[other]\r\ny=\r\n");
        QStringList values;
        for (const auto &[key, value] : TIniFile(name).ReadSectionValues(section))
            values.append(key + u'=' + value);
        QCOMPARE(values, expected);
    }

    void missingFileGivesDefault()
    {
        // Neither creating the object nor reading through it raises for an absent file: both reads
        // give the default and the listing is empty.
        TIniFile ini(m_dir.filePath(u"absent.ini"_s));
        QCOMPARE(ini.ReadString(u"a"_s, u"b"_s, u"1"_s), u"1"_s);
        QCOMPARE(ini.ReadInteger(u"a"_s, u"b"_s, 20110901), 20110901);
        QVERIFY(ini.ReadSectionValues(u"a"_s).isEmpty());
    }

    void writeKeepsEverythingElse()
    {
        const QString name = writeFile("; comment\r\n[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
        TIniFile ini(name);
        // The line y=2 is found whatever the letter case, and replaced in its place with the key
        // spelt as the caller passed it, giving Y=二.
        ini.WriteString(u"a"_s, u"Y"_s, u"二"_s);   // replace, other letter case
        // The new key goes below the last entry of its section and above the blank line, so the
        // gap before [B] stays.
        ini.WriteString(u"A"_s, u"w"_s, u"4"_s);    // new key in existing section
        // A new section goes to the end of the file, set off by a blank line.
        ini.WriteString(u"C"_s, u"host"_s, u"h"_s); // new section
        QCOMPARE(readFile(name), "; comment\r\n[A]\r\nx=1\r\nY=" + Ansi::encode(u"二"_s)
                                     + "\r\nw=4\r\n\r\n[B]\r\nz=3\r\n\r\n[C]\r\nhost=h\r\n");
        QCOMPARE(ini.ReadString(u"A"_s, u"y"_s, {}), u"二"_s);
    }

    // A value written as it already stands leaves the file itself in place (no new file
    // renamed over it); a changed one replaces it.
    void writeOfTheSameValueLeavesTheFile()
    {
        const QString name = writeFile("[connect]\r\nexeName=" + Ansi::encode(u"仓库"_s) + "\r\n");
        // The inode number tells whether the name still leads to the same file: writing in place
        // keeps it, renaming a new file over it changes it.
        const auto inode = [&] {
            struct stat info {};
            return ::stat(QFile::encodeName(name).constData(), &info) == 0 ? info.st_ino : ino_t(0);
        };
        const ino_t before = inode();
        TIniFile(name).WriteString(u"Connect"_s, u"exeName"_s, u"仓库"_s);
        QCOMPARE(inode(), before);
        TIniFile(name).WriteString(u"connect"_s, u"exeName"_s, u"仓库2"_s);
        // A failed stat gives 0, which also differs from the first number, so the byte comparison
        // below is needed as well.
        QVERIFY(inode() != before);
        QCOMPARE(readFile(name), "[connect]\r\nexeName=" + Ansi::encode(u"仓库2"_s) + "\r\n");
    }

    void writeCreatesFile()
    {
        const QString name = m_dir.filePath(u"new.ini"_s);
        TIniFile(name).WriteString(u"MessageClient"_s, u"Port"_s, u"abc"_s);
        // A second object does the reading, so a value held only in the first one would not pass.
        QCOMPARE(TIniFile(name).ReadString(u"messageclient"_s, u"port"_s, {}), u"abc"_s);
    }

    void textEncoding_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("expected");
        const QString name = u"测试供应商"_s;
        QTest::newRow("gbk") << Ansi::encode(name) << name;
        QTest::newRow("utf-8") << name.toUtf8() << name;
        // The mark is part of this value only to carry it to the test, which moves it to the start
        // of the file.
        QTest::newRow("utf-8 with byte-order mark") << "\xEF\xBB\xBF" + name.toUtf8() << name;
        QTest::newRow("ascii") << QByteArray("Orvalt") << u"Orvalt"_s;
        // One stray byte makes the whole file GBK.
        QTest::newRow("gbk beside utf-8") << Ansi::encode(u"奥维"_s) + name.toUtf8()
                                          << Ansi::decode(Ansi::encode(u"奥维"_s) + name.toUtf8());
    }
    void textEncoding()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        const bool bom = value.startsWith("\xEF\xBB\xBF");
        // A byte-order mark counts only as the first bytes of a file, so its three bytes are cut
        // from the value here and put before the section header below.
        const QByteArray body = "[Supplier]\r\nName=" + value.mid(bom ? 3 : 0) + "\r\n";
        const QString name = writeFile(bom ? "\xEF\xBB\xBF" + body : body);
        QCOMPARE(TIniFile(name).ReadString(u"supplier"_s, u"name"_s, {}), expected);
    }

    void writingAUtf8FileWritesGbk()
    {
        const QString name = writeFile("[Supplier]\nName=" + u"测试"_s.toUtf8() + "\n");
        TIniFile ini(name);
        ini.WriteString(u"Supplier"_s, u"Phone"_s, u"电话"_s);
        // The whole file changes encoding, not just the new line: Name was UTF-8 and is now GBK,
        // since one file cannot mix the two. The new line takes over the bare \n line ends.
        QCOMPARE(readFile(name), "[Supplier]\nName=" + Ansi::encode(u"测试"_s) + "\nPhone="
                                     + Ansi::encode(u"电话"_s) + "\n");
    }

    void unusableFilesReadAsMissing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << u"fifo"_s;
        QTest::newRow("folder") << u"folder"_s;
        QTest::newRow("over 1 MiB") << u"big"_s;
    }
    void unusableFilesReadAsMissing()
    {
        QFETCH(QString, kind);
        const QString name = m_dir.filePath(kind + u".ini"_s);
        // The file says 0 and the read below asks for 1 as default, so an oversized file that was
        // read after all would show up. With 1 MiB of spaces added it is 16 bytes over the bound.
        const QByteArray section = "[RFID]\nIsRFID=0\n";
        if (kind == u"fifo"_s)
            QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
        else if (kind == u"folder"_s)
            QVERIFY(QDir().mkdir(name));
        else
            QCOMPARE(writeFileAs(name, section + QByteArray(1024 * 1024, ' ')), true);
        const QFileInfo before(name);

        // A FIFO without a writer would block a plain open for good: read on a thread, and
        // release it by opening the other end should it hang.
        auto read = std::async(std::launch::async, [name] {
            const TIniFile ini(name);
            return ini.ReadString(u"RFID"_s, u"IsRFID"_s, u"1"_s);
        });
        // The future of std::async waits for its thread when destroyed. Leaving the test with the
        // reader still blocked would hang the whole run, so the reader is released before QFAIL
        // returns.
        if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // A writer that comes and goes wakes the blocked open; the read then sees the end.
            ::close(::open(QFile::encodeName(name).constData(), O_RDWR | O_NONBLOCK));
            read.wait();
            QFAIL("reading the settings hung");
        }
        QCOMPARE(read.get(), u"1"_s);

        // Never written over either: what is there stays.
        TIniFile ini(name);
        QVERIFY_THROWS_EXCEPTION(EFileError, ini.WriteString(u"RFID"_s, u"IsRFID"_s, u"0"_s));
        const QFileInfo after(name);
        QCOMPARE(after.isFile(), before.isFile());
        QCOMPARE(after.size(), before.size());
    }

    void aFileAtTheBoundIsRead()
    {
        const QByteArray section = "[RFID]\nIsRFID=0\n";
        // The section takes 16 bytes and the padding 1048560, together exactly 1048576: the bound
        // itself is still allowed.
        const QString name = writeFile(section + QByteArray(1024 * 1024 - section.size(), ' '));
        QCOMPARE(TIniFile(name).ReadString(u"RFID"_s, u"IsRFID"_s, u"1"_s), u"0"_s);
    }

    void sectionHeadersAreReadGbkAware_data()
    {
        QTest::addColumn<QByteArray>("section"); // its bytes in the file
        // The second byte of a GBK character may be 0x5D, which is also "]". Here the lead byte
        // 0x81 could swallow the closing bracket, and the header must be recognised all the same.
        QTest::newRow("lead byte before ]") << QByteArray("ab\x81");
        // The opposite case: the first 0x5D belongs to the character and only the next one closes
        // the header. A search for the first "]" byte would cut the name in half.
        QTest::newRow("character ending in ]") << QByteArray("\x81\x5D");
        QTest::newRow("two such characters") << QByteArray("\x81\x5D\x82\x5D");
    }

    // The section is found, a key written into it lands under it, and every other line
    // stays byte for byte.
    void sectionHeadersAreReadGbkAware()
    {
        QFETCH(QByteArray, section);
        const QByteArray others = "[x]\r\ny=1\r\n";
        const QString name = writeFile("[" + section + "]\r\nk=v\r\n" + others);
        const QString decoded = Ansi::decode(section);
        TIniFile ini(name);
        QCOMPARE(ini.ReadString(decoded, u"k"_s, u"dflt"_s), u"v"_s);
        QCOMPARE(ini.ReadString(u"x"_s, u"y"_s, u"dflt"_s), u"1"_s);
        // The first write replaces a line and the second adds one. Neither may encode the header
        // again, because a damaged name would not come back as the same bytes.
        ini.WriteString(decoded, u"k"_s, u"w"_s);
        ini.WriteString(decoded, u"Version"_s, u"2.8.0.0"_s);
        QCOMPARE(readFile(name), "[" + section + "]\r\nk=w\r\nVersion=2.8.0.0\r\n" + others);
        QCOMPARE(ini.ReadString(decoded, u"version"_s, {}), u"2.8.0.0"_s);
    }

    void namesGbkCannotHoldAreRefused_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("section") << emoji << u"k"_s;
        QTest::newRow("key") << u"A"_s << u"k"_s + emoji;
        // The same name is accepted above where its header already stands in the file. Here the
        // section is new, so the name would have to be encoded, and that fails.
        QTest::newRow("damaged section") << Ansi::decode("ab\x81") << u"k"_s;
    }

    // Written as '?', such a name would be appended at every write and never read back.
    void namesGbkCannotHoldAreRefused()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        const QByteArray before = "[A]\nx=1\n";
        const QString name = writeFile(before);
        TIniFile ini(name);
        try {
            ini.WriteString(section, key, u"v"_s);
            QFAIL("a name GBK cannot hold was written");
        } catch (const EFileError &e) {
            QVERIFY2(e.message().startsWith(u"无法写入文件“%1”："_s.arg(name)) &&
                         e.message().endsWith(u"含有GBK不能表示的字符"_s),
                     qPrintable(e.message()));
        }
        QCOMPARE(readFile(name), before);
    }

    void writeIsRefusedWhereTheFileWouldReadOtherwise_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("value"); // written to [Version] Version
        QTest::addColumn<QString>("error"); // empty: written
        // The %1 stays open until the test knows its file name. The rows using this text have the
        // offending character on their second line.
        const QString gbkLost = u"无法写入文件“%1”：第2行含有GBK不能表示的字符"_s;
        const QString entryLost = u"无法写入文件“%1”：节“Version”的键“Version”写入后不能原样读出"_s;
        // UTF-8 files, written again as GBK. Without its zero-width no-break space the line
        // would open a section, or name another key.
        QTest::newRow("would become a section") << QByteArray("[Version]\n\x1d\xEF\xBB\xBF[Sr]\n")
                                                << u"2.8.0.0"_s << gbkLost;
        QTest::newRow("would become another key") << QByteArray("[Version]\nk\xEF\xBB\xBF=1\n")
                                                  << u"2.8.0.0"_s << gbkLost;
        QTest::newRow("a value that would lose a character")
            << QByteArray("[Other]\nKey=\xF0\x9F\x98\x80\n") << u"2.8.0.0"_s << gbkLost;
        // The length is given because the bytes contain a NUL, which would end the array early.
        // The literal is split before the 0 so that it is not read as part of the \xFF escape.
        QTest::newRow("byte-order mark before bytes that are no UTF-8")
            << QByteArray("\xEF\xBB\xBF[Other]\n\x04\0Key=val\xFF\xFF"
                          "0\n",
                          24)
            << u"2.8.0.0"_s << gbkLost;
        // No lookup returns a comment, so losing a character there does not stop the write.
        QTest::newRow("a comment that loses a character")
            << QByteArray("[Other]\nKey=1\n;\xF0\x9F\x98\x80\n") << u"2.8.0.0"_s << QString();
        // GBK: the replaced line was the only one that is no UTF-8, so the file would then
        // be read as UTF-8 and "模" (C4 A3) as "ģ".
        QTest::newRow("the last line that is no UTF-8 replaced")
            << QByteArray("[Version]\nVersion=\xB0\xA1\n[Other]\nKey=\xC4\xA3\n") << u"2.8.0.0"_s
            << u"无法写入文件“%1”：写入后第4行会读成别的内容"_s;
        // In GBK the value is C4 A3, which is also valid UTF-8 for "ģ". The rest of the file is
        // ASCII, so nothing would mark it as GBK on the next read.
        QTest::newRow("a value whose GBK reads as UTF-8")
            << QByteArray("[Other]\nKey=1\n") << u"模"_s << entryLost;
        // The bytes on disk already equal those to be written, yet they read as "ģ", so this may
        // not pass as an unchanged value.
        QTest::newRow("the same value already there, read as UTF-8")
            << QByteArray("[Version]\nVersion=\xC4\xA3\n") << u"模"_s << entryLost;
        // The line break would end the value at "1", and the remaining text would become a section
        // and key of its own.
        QTest::newRow("a value of more lines")
            << QByteArray("[Other]\nKey=1\n") << u"1\n[Other]\nKey=2"_s << entryLost;
        QTest::newRow("a gbk file") << QByteArray("[Other]\nKey=\xB0\xA1\n") << u"2.8.0.0"_s
                                    << QString();
    }

    // Writing one key keeps every other key reading as before, and the key reads back as
    // written; where the file cannot be written so, the write is refused and the file kept.
    void writeIsRefusedWhereTheFileWouldReadOtherwise()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, value);
        QFETCH(QString, error);
        const QString name = writeFile(file);
        TIniFile ini(name);
        // Taken before the write, so the check at the end compares what was readable then, or "-"
        // where the key does not exist.
        const QString other = ini.ReadString(u"Other"_s, u"Key"_s, u"-"_s);
        try {
            ini.WriteString(u"Version"_s, u"Version"_s, value);
        } catch (const EFileError &e) {
            QCOMPARE(e.message(), error.arg(name));
            QCOMPARE(readFile(name), file);
            return;
        }
        // Reached only when nothing was thrown, so a row that expects a refusal has to fail here.
        QVERIFY2(error.isEmpty(), "written although it does not read back");
        QCOMPARE(ini.ReadString(u"Version"_s, u"Version"_s, {}), value);
        QCOMPARE(ini.ReadString(u"Other"_s, u"Key"_s, u"-"_s), other);
    }

    void writeFailureRaises()
    {
        // The folders above the file do not exist either. Writing raises instead of creating them.
        TIniFile ini(m_dir.filePath(u"no/such/folder/x.ini"_s));
        QVERIFY_THROWS_EXCEPTION(EFileError, ini.WriteString(u"a"_s, u"b"_s, u"c"_s));
    }
};

QTEST_APPLESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
