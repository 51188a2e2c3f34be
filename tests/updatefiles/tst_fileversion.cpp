/*
 * Checks that FileVersionText reads a four-part version from a note in an ELF file, and gives an
 * empty text for whatever lacks a readable one. The real program and a stripped copy of it cover
 * the build. For the other cases note() makes the bytes of a single note, ElfImage wraps them in a
 * small ELF file, and write() stores the result in a temporary folder under the row's tag. The
 * damaged files are cut from the real program or come from a sound image with one thing changed.
 */
#include "updatefiles/FileVersion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <elf.h>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// WMS_BIN_DIR has to be a string literal supplied by the build, as it is joined to the name at
// compile time. The program must exist before the test runs.
const QString program = QStringLiteral(WMS_BIN_DIR "/WmsClient");

// A minimal ELF file with one PT_NOTE segment holding `notes`, built field by field so that
// each case can spoil one field.
struct ElfImage {
    // The defaults describe a sound little-endian 64-bit file, so a case sets just what it is
    // about.
    bool is64 = true;
    bool bigEndian = false;
    QByteArray notes;
    quint64 noteOffset = 0; // 0: right after the program headers
    quint64 noteSize = ~quint64(0); // ~0: the size of notes
    quint16 phnum = 1;
    quint16 phentsize = 0; // 0: the right size
    quint64 align = 4;

    // Overwrites bytes in place and does not grow the array, so out must already reach at +
    // sizeof(T). Callers name T explicitly to match the width of the header field: the value 1 as
    // quint16 becomes 01 00, or 00 01 in big-endian order.
    template <typename T> void put(QByteArray &out, qsizetype at, T v) const
    {
        v = bigEndian ? qToBigEndian(v) : qToLittleEndian(v);
        std::memcpy(out.data() + at, &v, sizeof v);
    }

    // Fills in just the header fields needed to find the notes; the rest stay zero, and there are
    // no section headers. A 64-bit image has 64 + 56 = 120 header bytes, so its notes start at
    // 120; a 32-bit one has 52 + 32 = 84.
    QByteArray bytes() const
    {
        const qsizetype ehSize = is64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
        const qsizetype phSize = is64 ? sizeof(Elf64_Phdr) : sizeof(Elf32_Phdr);
        const quint64 at = noteOffset ? noteOffset : quint64(ehSize + phSize);
        // The size is taken here and not when notes is set, so a case that shortens notes gets a
        // matching segment size.
        const quint64 size = noteSize == ~quint64(0) ? quint64(notes.size()) : noteSize;
        QByteArray out(ehSize + phSize, '\0');
        std::memcpy(out.data(), ELFMAG, SELFMAG);
        out[EI_CLASS] = char(is64 ? ELFCLASS64 : ELFCLASS32);
        out[EI_DATA] = char(bigEndian ? ELFDATA2MSB : ELFDATA2LSB);
        out[EI_VERSION] = char(EV_CURRENT);
        const quint16 entry = phentsize ? phentsize : quint16(phSize);
        if (is64) {
            put<quint64>(out, offsetof(Elf64_Ehdr, e_phoff), quint64(ehSize));
            put<quint16>(out, offsetof(Elf64_Ehdr, e_phentsize), entry);
            put<quint16>(out, offsetof(Elf64_Ehdr, e_phnum), phnum);
            // One program header is written whatever phnum says, so a larger count describes a
            // table that runs past the end of the file.
            put<quint32>(out, ehSize + offsetof(Elf64_Phdr, p_type), PT_NOTE);
            put<quint64>(out, ehSize + offsetof(Elf64_Phdr, p_offset), at);
            put<quint64>(out, ehSize + offsetof(Elf64_Phdr, p_filesz), size);
            put<quint64>(out, ehSize + offsetof(Elf64_Phdr, p_align), align);
        } else {
            put<quint32>(out, offsetof(Elf32_Ehdr, e_phoff), quint32(ehSize));
            put<quint16>(out, offsetof(Elf32_Ehdr, e_phentsize), entry);
            put<quint16>(out, offsetof(Elf32_Ehdr, e_phnum), phnum);
            put<quint32>(out, ehSize + offsetof(Elf32_Phdr, p_type), PT_NOTE);
            put<quint32>(out, ehSize + offsetof(Elf32_Phdr, p_offset), quint32(at));
            put<quint32>(out, ehSize + offsetof(Elf32_Phdr, p_filesz), quint32(size));
            put<quint32>(out, ehSize + offsetof(Elf32_Phdr, p_align), quint32(align));
        }
        // A segment placed far away stays beyond the end of the file.
        if (at < 4096) {
            // In the default case at equals the header size and nothing is resized. The maximum
            // keeps an offset inside the headers from cutting them off.
            out.resize(qsizetype(qMax<quint64>(quint64(out.size()), at)));
            out.append(notes);
        }
        return out;
    }
};

// One note: header, name padded to 4, descriptor padded to 4.
QByteArray note(const QByteArray &name, quint32 type, const QList<quint32> &desc,
                bool bigEndian = false, qint64 nameSize = -1, qint64 descSize = -1)
{
    QByteArray out;
    const auto word = [&](quint32 v) {
        v = bigEndian ? qToBigEndian(v) : qToLittleEndian(v);
        out.append(reinterpret_cast<const char *>(&v), 4);
    };
    // The terminating zero belongs to the name and is counted: "WMS" has size 4, "WMS2" has size 5
    // and takes 8 bytes once padded.
    QByteArray paddedName = name;
    paddedName.append('\0');
    // A given size replaces the number in the header while the real bytes stay as they are, which
    // is how a note comes to lie about its length. It is written before the padding because the
    // field holds the unpadded length.
    word(quint32(nameSize >= 0 ? nameSize : paddedName.size()));
    word(quint32(descSize >= 0 ? descSize : desc.size() * 4));
    word(type);
    while (paddedName.size() % 4)
        paddedName.append('\0');
    out.append(paddedName);
    for (quint32 v : desc)
        word(v);
    return out;
}

// Each word carries two parts, the high half first: 0x00020007 and 0 read as 2.7.0.0. The note
// takes 12 + 4 + 8 = 24 bytes.
QByteArray versionNote(quint32 ms = 0x00020007, quint32 ls = 0, bool bigEndian = false)
{
    return note("WMS", 1, {ms, ls}, bigEndian);
}

} // namespace

class TestFileVersion : public QObject {
    Q_OBJECT
private:
    // One folder serves all rows and goes away with the test object. Since the files are named
    // after the tags, a tag must be usable as a file name, without a slash.
    QTemporaryDir m_dir;

    // Returns an empty path when the file cannot be written in full. The file is closed on return,
    // so the reader sees its whole content.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }

    QByteArray programBytes()
    {
        QFile file(program);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    // The expected text is fixed here and in the next test; a new build version has to be entered
    // in both, along with the bytes expected from readelf.
    void theProgramCarriesTheBuildVersion()
    {
        QCOMPARE(FileVersionText(program), u"2.7.0.0"_s);
    }

    // Needs readelf and strip on the search path.
    void readelfShowsTheNoteAndStripKeepsIt()
    {
        QProcess readelf;
        readelf.start(u"readelf"_s, {u"-n"_s, program});
        QVERIFY(readelf.waitForFinished(30000));
        const QString notes = QString::fromUtf8(readelf.readAllStandardOutput());
        QVERIFY2(notes.contains(u".note.wms.version"_s), qPrintable(notes));
        // The two words in little-endian order: 0x00020007 is 07 00 02 00, followed by four zero
        // bytes.
        QVERIFY(notes.contains(u"description data: 07 00 02 00 00 00 00 00"_s));

        const QString stripped = m_dir.filePath(u"stripped"_s);
        QProcess strip;
        // Strips into a copy, so the program the other tests read stays as built.
        strip.start(u"strip"_s, {u"-o"_s, stripped, program});
        QVERIFY(strip.waitForFinished(60000));
        QCOMPARE(strip.exitCode(), 0);
        QCOMPARE(FileVersionText(stripped), u"2.7.0.0"_s);
    }

    void wellFormedNotes_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("version");
        const auto image = [](bool is64, bool bigEndian, const QByteArray &notes,
                              quint64 align = 4) {
            ElfImage elf;
            elf.is64 = is64;
            elf.bigEndian = bigEndian;
            elf.notes = notes;
            elf.align = align;
            return elf.bytes();
        };
        QTest::newRow("64-bit") << image(true, false, versionNote()) << u"2.7.0.0"_s;
        QTest::newRow("32-bit") << image(false, false, versionNote()) << u"2.7.0.0"_s;
        // The byte order is given twice, since the image and the note's words are built
        // separately.
        QTest::newRow("big-endian") << image(true, true, versionNote(0x00020007, 0, true))
                                    << u"2.7.0.0"_s;
        // 0x000A0001 gives 10 and 1, 0xFFFF0010 gives 65535 and 16.
        QTest::newRow("all halves, no leading zeros")
            << image(true, false, versionNote(0x000A0001, 0xFFFF0010)) << u"10.1.65535.16"_s;
        // The first note takes 12 + 4 + 12 = 28 bytes, so the reader must step over it to reach
        // the version.
        QTest::newRow("after another note")
            << image(true, false, note("GNU", 3, {1, 2, 3}) + versionNote()) << u"2.7.0.0"_s;
        QTest::newRow("same name, other type")
            << image(true, false, note("WMS", 2, {1, 2}) + versionNote(0x00030000)) << u"3.0.0.0"_s;
        // The descriptor begins at 12 + 4 = 16, a multiple of both 4 and 8, so either padding
        // finds it.
        QTest::newRow("in a segment aligned to 8")
            << image(true, false, versionNote(), 8) << u"2.7.0.0"_s;
        QTest::newRow("other owner only")
            << image(true, false, note("WMX", 1, {0x20007, 0})) << QString();
        // A comparison of the first three letters alone would wrongly accept this name.
        QTest::newRow("longer name")
            << image(true, false, note("WMS2", 1, {0x20007, 0})) << QString();
        QTest::newRow("descriptor of one word")
            << image(true, false, note("WMS", 1, {0x20007})) << QString();
        QTest::newRow("no notes") << image(true, false, {}) << QString();
    }
    void wellFormedNotes()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, version);
        const QString path = write(QString::fromLatin1(QTest::currentDataTag()), file);
        QCOMPARE(FileVersionText(path), version);
    }

    // Damaged and hostile files give the empty text, quickly and without huge reads.
    void damagedFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        const QByteArray real = programBytes();
        // Guards the cuts below: an unreadable program would give empty bytes, and the rows would
        // no longer test what their tags say.
        QVERIFY(real.size() > 4096);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("#!/bin/sh\necho 2.7.0.0\n");
        QTest::newRow("magic only") << real.left(4);
        QTest::newRow("header cut") << real.left(40);
        // Ends 20 bytes into the 56-byte program header that would follow the 64-byte file header.
        QTest::newRow("program headers cut") << real.left(64 + 20);
        QByteArray wrongClass = real;
        wrongClass[EI_CLASS] = 7;
        QTest::newRow("unknown class") << wrongClass;

        const auto spoiled = [](auto change) {
            ElfImage elf;
            elf.notes = versionNote();
            change(elf);
            return elf.bytes();
        };
        // The segment claims 4096 bytes, but 24 follow the headers.
        QTest::newRow("note beyond the end") << spoiled([](ElfImage &e) { e.noteSize = 4096; });
        // One less than ~0, which would select the real size. Added to the offset 120 it wraps
        // round to 118 in 64 bits, so a bounds check on the plain sum would be fooled.
        QTest::newRow("huge note segment")
            << spoiled([](ElfImage &e) { e.noteSize = ~quint64(0) - 1; });
        QTest::newRow("offset beyond the end")
            << spoiled([](ElfImage &e) { e.noteOffset = 1u << 30; });
        QTest::newRow("many program headers") << spoiled([](ElfImage &e) { e.phnum = 0xFFFF; });
        QTest::newRow("wrong entry size") << spoiled([](ElfImage &e) { e.phentsize = 12; });
        QTest::newRow("huge name size")
            << spoiled([](ElfImage &e) {
                   e.notes = note("WMS", 1, {0x20007, 0}, false, 0xFFFFFFF0);
               });
        // In 32 bits, 16 + 0xFFFFFFFC wraps to 12, which looks like a position inside the note.
        QTest::newRow("huge descriptor size")
            << spoiled([](ElfImage &e) {
                   e.notes = note("WMS", 1, {0x20007, 0}, false, -1, 0xFFFFFFFC);
               });
        // The descriptor still claims 8 bytes, but the segment now ends after 4 of them.
        QTest::newRow("note cut in its descriptor")
            << spoiled([](ElfImage &e) { e.notes.chop(4); });
    }
    void damagedFiles()
    {
        QFETCH(QByteArray, file);
        const QString path = write(QString::fromLatin1(QTest::currentDataTag()), file);
        // An empty path also yields an empty text, so without this check a failed write would pass
        // as a rejected file.
        QVERIFY(!path.isEmpty());
        QCOMPARE(FileVersionText(path), QString());
    }

    void notAnExecutableWithTheNote_data()
    {
        QTest::addColumn<QString>("path");
        // This test is built without the note.
        QTest::newRow("program without the note") << QCoreApplication::applicationFilePath();
        QTest::newRow("missing") << m_dir.filePath(u"missing"_s);
        QTest::newRow("folder") << m_dir.path();
        // Reading this to its end would not finish.
        QTest::newRow("device") << u"/dev/zero"_s;
        QTest::newRow("empty name") << QString();
    }
    void notAnExecutableWithTheNote()
    {
        QFETCH(QString, path);
        QCOMPARE(FileVersionText(path), QString());
    }
};

QTEST_MAIN(TestFileVersion)
#include "tst_fileversion.moc"
