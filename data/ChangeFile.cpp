/*
 * Stores and loads the rows changed since a packet file was written, as one CBOR array behind the
 * packet files' mark. Writing lays out the stamp of the packet file, the version, the key field,
 * the changed keys and their rows, and swaps the result in through a FileReplacement. Reading
 * takes the same items in the same order through ItemReader, where a fault ends in EFileError, and
 * hands them out only if the stored stamp equals the caller's. The two sides share the layout, so
 * a change to one needs the same change in the other.
 */
#include "data/ChangeFile.h"

#include "data/DataPacket.h"

#include "platform/Cbor.h"
#include "platform/CborWriter.h"
#include "platform/Errors.h"
#include "platform/FileReplacement.h"

#include <QFile>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The self-described CBOR tag, then [ "changes", inode, size, modified ns, version, key field,
// [key, ...], rows ].
constexpr QByteArrayView formatName("changes");
// The list of keys counts as one item, however many keys it holds.
constexpr quint64 itemCount = 8;
// A change file is folded into its packet file long before this.
constexpr qint64 maxChangeFileSize = qint64(256) << 20;

// Reads the items in turn; every fault raises the damaged file's error.
class ItemReader {
public:
    // Keeps a pointer to the bytes, not a copy, so their owner must outlive the reader.
    ItemReader(QByteArrayView bytes, const QString &fileName)
        : m_data(reinterpret_cast<const uchar *>(bytes.data()))
        , m_size(bytes.size())
        , m_fileName(fileName)
    {
    }

    [[noreturn]] void fail() const
    {
        // Positions here start after the mark, so its 3 bytes are added to give the offset in the
        // file: position 10 is reported as byte 13.
        throw EFileError(u"文件“%1”已损坏（字节 %2）"_s.arg(m_fileName).arg(m_at + PacketFile::mark.size()));
    }
    Cbor::Head head(Cbor::Major major)
    {
        Cbor::Head h;
        const qsizetype start = m_at;
        if (Cbor::readHead(m_data, m_size, m_at, h) != Cbor::Error::None || h.major != major ||
            h.indefinite) {
            // Goes back so that the error names the start of the refused item, not the place where
            // reading it stopped.
            m_at = start;
            fail();
        }
        return h;
    }
    quint64 number() { return head(Cbor::Unsigned).arg; }
    // The result is a view that owns no bytes; what must outlast the buffer is copied by the
    // caller.
    QByteArrayView string(Cbor::Major major)
    {
        const Cbor::Head h = head(major);
        QByteArrayView out;
        if (Cbor::readString(m_data, m_size, m_at, h, quint64(m_size), out) != Cbor::Error::None)
            fail();
        return out;
    }
    bool atEnd() const { return m_at == m_size; }

private:
    const uchar *m_data;
    qsizetype m_size;
    qsizetype m_at = 0;
    QString m_fileName;
};

} // namespace

ChangeFile::Stamp ChangeFile::stampOf(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return {};
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    return {quint64(info.st_ino), qint64(info.st_size),
            qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

QString ChangeFile::nameFor(const QString &packetFile)
{
    // A dot counts only after the last slash: "/a.b/Data.dat" and "/a.b/Data" both give
    // "/a.b/Data.chg".
    const qsizetype dot = packetFile.lastIndexOf(u'.');
    const qsizetype slash = packetFile.lastIndexOf(u'/');
    return (dot > slash ? packetFile.first(dot) : packetFile) + u".chg"_s;
}

// Tells only that the file is there; read() may still return nothing because the stamp differs.
bool ChangeFile::exists(const QString &packetFile) { return QFile::exists(nameFor(packetFile)); }

std::optional<PacketChanges> ChangeFile::read(const QString &packetFile, const Stamp &base)
{
    const QString fileName = nameFor(packetFile);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt; // none
    if (file.size() > maxChangeFileSize)
        throw EFileError(u"文件“%1”已损坏：文件太大"_s.arg(fileName));
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith(PacketFile::mark))
        throw EFileError(u"文件“%1”已损坏：开头没有数据文件的标记"_s.arg(fileName));
    ItemReader items(QByteArrayView(bytes).sliced(PacketFile::mark.size()), fileName);
    if (items.head(Cbor::Array).arg != itemCount || items.string(Cbor::Text) != formatName)
        items.fail();
    Stamp stamp;
    stamp.inode = items.number();
    // Undoes the cast to unsigned in write(), so a negative time, before 1970, comes back
    // unchanged.
    stamp.size = qint64(items.number());
    stamp.modifiedNs = qint64(items.number());
    PacketChanges changes;
    changes.version = items.string(Cbor::Bytes).toByteArray();
    // Capped at 65536 before narrowing to int, where 4294967296 would otherwise turn into 0.
    changes.keyField = int(qMin<quint64>(items.number(), 1u << 16));
    const quint64 keyCount = items.head(Cbor::Array).arg;
    // Each key takes at least one byte, so a count above the file's size cannot be true.
    if (keyCount > quint64(bytes.size()))
        items.fail();
    changes.keys.reserve(qsizetype(qMin<quint64>(keyCount, 1u << 16))); // a count is no promise
    for (quint64 i = 0; i < keyCount; ++i)
        changes.keys.insert(items.string(Cbor::Text).toByteArray());
    changes.rows = items.string(Cbor::Bytes).toByteArray();
    if (!items.atEnd())
        items.fail();
    // Checked whole before the stamp is looked at: a damaged file is never passed over.
    if (stamp != base)
        return std::nullopt;
    return changes;
}

void ChangeFile::write(const QString &packetFile, const Stamp &base, const PacketChanges &changes,
                       void (*midway)())
{
    CborWriter out(changes.rows.size() + changes.version.size() + 64 * changes.keys.size() + 64);
    out.raw(PacketFile::mark.data(), PacketFile::mark.size());
    out.head(Cbor::Array, itemCount);
    out.string(Cbor::Text, formatName.data(), formatName.size());
    out.head(Cbor::Unsigned, base.inode);
    out.head(Cbor::Unsigned, quint64(base.size));
    out.head(Cbor::Unsigned, quint64(base.modifiedNs));
    out.string(Cbor::Bytes, changes.version.constData(), changes.version.size());
    out.head(Cbor::Unsigned, quint64(changes.keyField));
    out.head(Cbor::Array, quint64(changes.keys.size()));
    // A QSet has no fixed order, so equal changes may give different bytes; read() fills a set
    // again and does not depend on it.
    for (const QByteArray &key : changes.keys)
        out.string(Cbor::Text, key.constData(), key.size());
    out.string(Cbor::Bytes, changes.rows.constData(), changes.rows.size());

    FileReplacement file(nameFor(packetFile));
    const QByteArray bytes = out.take();
    // Split so that midway runs with part of the bytes handed over and nothing committed: 101
    // bytes go as 50, then 51.
    const qsizetype half = bytes.size() / 2;
    file.write(bytes.first(half));
    if (midway)
        midway();
    file.write(bytes.sliced(half));
    file.commit();
}

void ChangeFile::remove(const QString &packetFile) { QFile::remove(nameFor(packetFile)); }
