/*
 * Extracts a four-part version from an ELF executable's notes, without running it. FileVersionText
 * checks the path and the identification bytes, takes byte order and word size from them, and
 * hands over to versionOf, which walks the program headers. Note segments of acceptable size go to
 * versionInNotes, and the first match ends the search. Failed checks and reads end in an empty
 * text, so a caller cannot tell them from a missing note.
 */
#include "updatefiles/FileVersion.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <elf.h>

#include <cstring>

namespace {

constexpr quint32 kVersionNoteType = 1;
constexpr char kVersionNoteName[] = "WMS"; // with its terminator: namesz 4
// A note segment bigger than this is not one of ours; never read more.
constexpr quint64 kMaxNoteSegment = 64 * 1024;
constexpr quint16 kMaxProgramHeaders = 512;

// Reads integers in the byte order the ELF header declares.
class ElfReader {
public:
    ElfReader(QFile &file, bool bigEndian) : m_file(file), m_bigEndian(bigEndian) {}

    // Succeeds only when the whole range lies inside the file and every byte arrives. The size is
    // compared with what remains after offset, because offset + size could wrap round in 64 bits.
    bool read(quint64 offset, void *out, quint64 size)
    {
        const quint64 fileSize = quint64(m_file.size());
        if (offset > fileSize || size > fileSize - offset)
            return false;
        return m_file.seek(qint64(offset))
               && m_file.read(static_cast<char *>(out), qint64(size)) == qint64(size);
    }

    template <typename T> T value(T raw) const
    {
        if constexpr (sizeof(T) == 1)
            return raw;
        else
            return m_bigEndian ? qFromBigEndian(raw) : qFromLittleEndian(raw);
    }

private:
    QFile &m_file;
    bool m_bigEndian;
};

// Rounds up to a multiple of align, which must not be zero: with align 4, 13 becomes 16 and 16
// stays 16.
quint64 alignUp(quint64 n, quint64 align) { return (n + align - 1) / align * align; }

// Walks the notes of one PT_NOTE segment for ours.
QString versionInNotes(const QByteArray &notes, quint64 align, const ElfReader &elf)
{
    const auto *p = reinterpret_cast<const uchar *>(notes.constData());
    const quint64 size = quint64(notes.size());
    quint64 pos = 0;
    // pos never exceeds size here, so the unsigned subtraction cannot wrap; 12 bytes is the note
    // head of three words.
    while (size - pos >= 12) {
        quint32 head[3];
        std::memcpy(head, p + pos, sizeof head);
        const quint64 nameSize = elf.value(head[0]);
        const quint64 descSize = elf.value(head[1]);
        const quint32 type = elf.value(head[2]);
        const quint64 nameAt = pos + 12;
        const quint64 descAt = alignUp(nameAt + nameSize, align);
        const quint64 next = alignUp(descAt + descSize, align);
        // The lengths are 32-bit values widened to 64, so the sums above cannot overflow. Passing
        // this check also puts the name in bounds, as it ends at or before descAt.
        if (descAt > size || descSize > size - descAt)
            return {};
        if (type == kVersionNoteType && nameSize == sizeof kVersionNoteName
            && std::memcmp(p + nameAt, kVersionNoteName, sizeof kVersionNoteName) == 0
            && descSize == 8) {
            quint32 words[2];
            std::memcpy(words, p + descAt, sizeof words);
            const quint32 ms = elf.value(words[0]);
            const quint32 ls = elf.value(words[1]);
            return QStringLiteral("%1.%2.%3.%4")
                .arg(ms >> 16)
                .arg(ms & 0xFFFF)
                .arg(ls >> 16)
                .arg(ls & 0xFFFF);
        }
        // The last note's padding may reach past the segment; that ends the walk, but only after
        // the note itself was examined.
        if (next <= pos || next > size)
            return {};
        pos = next;
    }
    return {};
}

// Elf32 or Elf64 header and program headers share the same walk.
template <typename Ehdr, typename Phdr> QString versionOf(ElfReader &elf)
{
    Ehdr header;
    if (!elf.read(0, &header, sizeof header))
        return {};
    const quint16 count = elf.value(header.e_phnum);
    // The walk below steps by sizeof(Phdr), so a table with another entry size would be misread.
    if (elf.value(header.e_phentsize) != sizeof(Phdr) || count > kMaxProgramHeaders)
        return {};
    const quint64 table = elf.value(header.e_phoff);
    for (quint16 i = 0; i < count; ++i) {
        Phdr ph;
        if (!elf.read(table + quint64(i) * sizeof(Phdr), &ph, sizeof ph))
            return {};
        if (elf.value(ph.p_type) != PT_NOTE)
            continue;
        const quint64 size = elf.value(ph.p_filesz);
        // An oversized or unreadable segment is passed over, since a later one may still hold the
        // note.
        if (size > kMaxNoteSegment)
            continue;
        QByteArray notes(qsizetype(size), Qt::Uninitialized);
        if (!elf.read(elf.value(ph.p_offset), notes.data(), size))
            continue;
        // Notes pad to 4 bytes, except in segments aligned to 8 (the GNU property notes).
        const quint64 align = elf.value(ph.p_align) == 8 ? 8 : 4;
        const QString text = versionInNotes(notes, align, elf);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

} // namespace

QString FileVersionText(const QString &fileName)
{
    // Only regular files: a FIFO or a device would block or never end.
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.isFile())
        return {};
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    unsigned char ident[EI_NIDENT];
    if (file.read(reinterpret_cast<char *>(ident), EI_NIDENT) != EI_NIDENT
        || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return {};
    if (ident[EI_DATA] != ELFDATA2LSB && ident[EI_DATA] != ELFDATA2MSB)
        return {};
    ElfReader elf(file, ident[EI_DATA] == ELFDATA2MSB);
    switch (ident[EI_CLASS]) {
    case ELFCLASS32:
        return versionOf<Elf32_Ehdr, Elf32_Phdr>(elf);
    case ELFCLASS64:
        return versionOf<Elf64_Ehdr, Elf64_Phdr>(elf);
    default:
        return {};
    }
}
