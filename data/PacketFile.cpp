/*
 * Reads and writes a data file: a fixed mark followed by one encoded packet. Reading loads the
 * whole file, checks its size and mark, merges in the changes kept beside it if their stamp fits,
 * then parses the result before handing out the packet without its mark. Writing goes through a
 * Writer that puts the mark first, takes the packet in pieces and drops the old change file once
 * commit succeeds. The packet itself is not parsed on writing, so malformed bytes only show up at
 * the next read.
 */
#include "data/DataPacket.h"

#include "data/ChangeFile.h"
#include "data/PacketMerge.h"
#include "data/PacketParser.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype markSize = PacketFile::mark.size();

// The file's bytes with the changes kept beside it applied.
QByteArray withChanges(const QByteArray &bytes, const QString &fileName, const PacketChanges &changes)
{
    const QByteArrayView base = QByteArrayView(bytes).sliced(markSize);
    const QString changeFile = ChangeFile::nameFor(fileName);
    // merge() also refuses differing fields, but in words about a cache and a server, and the
    // catch below would blame the data file. Checking here names the change file instead.
    if (PacketMerge::layout(changes.rows, u"文件“%1”已损坏"_s.arg(changeFile)).fields !=
        PacketMerge::fields(base, u"文件“%1”已损坏"_s.arg(fileName)))
        throw EFileError(u"文件“%1”已损坏：字段与数据文件的不同"_s.arg(changeFile));
    // The result starts with the mark again because read() slices markSize bytes off whichever
    // bytes it ends up with.
    QByteArray merged = PacketFile::mark.toByteArray();
    merged.reserve(bytes.size() + changes.rows.size());
    try {
        // With rows A, B, C in the file, changed keys B and C, and change rows B2 and D, the
        // result is A, B2, D: C has no new row and is dropped, D is added at the end.
        PacketMerge::merge(base, changes.rows, changes.keyField, changes.keys,
                           [&](QByteArrayView part) { merged.append(part); });
    } catch (const EFileError &e) {
        throw EFileError(u"文件“%1”已损坏：%2"_s.arg(fileName, e.message()));
    }
    return merged;
}

void writeFile(const QString &fileName, const QByteArray &packet,
               std::optional<QFileDevice::Permissions> permissions)
{
    PacketFile::Writer file(fileName, permissions);
    file.append(packet);
    file.commit();
}

} // namespace

QByteArray PacketFile::read(const QString &fileName) { return read(fileName, nullptr, nullptr); }

QByteArray PacketFile::read(const QString &fileName, FieldDefs *fields, qsizetype *rowCount)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        throw EFileError(u"无法打开文件“%1”：文件不存在"_s.arg(fileName));
    if (!info.isFile())
        throw EFileError(u"无法打开“%1”：它不是普通文件"_s.arg(fileName));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        {
        qWarning("cannot open %s: %s", qPrintable(fileName), qPrintable(file.errorString()));
        throw EFileError(u"无法打开文件“%1”"_s.arg(fileName));
    }
    const qint64 size = file.size();
    if (size == 0)
        throw EFileError(u"“%1”不是数据文件：文件是空的"_s.arg(fileName));
    if (size > maxFileSize)
        throw EFileError(u"“%1”不是数据文件：文件大于1 GB"_s.arg(fileName));
    QByteArray bytes = file.read(size);
    if (bytes.size() != size)
        {
        qWarning("cannot read %s: %s", qPrintable(fileName), qPrintable(file.errorString()));
        throw EFileError(u"无法读取文件“%1”"_s.arg(fileName));
    }
    if (!bytes.startsWith(PacketFile::mark))
        throw EFileError(u"“%1”不是数据文件：开头没有数据文件的标记"_s.arg(fileName));
    // Read after the packet file: a whole write since gives the change file another stamp.
    if (const auto changes = ChangeFile::read(fileName, ChangeFile::stampOf(file.handle())))
        bytes = withChanges(bytes, fileName, *changes);
    // Every value is checked but no row is kept. Passing markSize as the offset base makes error
    // positions count from the mark, so packet byte 10 is reported as markSize + 10.
    ParsedPacket parsed = parsePacket(QByteArrayView(bytes).sliced(markSize), KeepRows::No,
                                      u"文件“%1”已损坏"_s.arg(fileName), markSize);
    // Both outputs are set only after parsing succeeded; a read that throws leaves them as they
    // were.
    if (fields)
        *fields = std::move(parsed.fields);
    if (rowCount)
        *rowCount = parsed.rowCount;
    bytes.remove(0, markSize);
    return bytes;
}

void PacketFile::write(const QString &fileName, const QByteArray &packet)
{
    writeFile(fileName, packet, std::nullopt);
}

void PacketFile::write(const QString &fileName, const QByteArray &packet,
                       QFileDevice::Permissions permissions)
{
    writeFile(fileName, packet, permissions);
}

PacketFile::Writer::Writer(const QString &fileName, std::optional<QFileDevice::Permissions> permissions)
    : m_file(fileName, permissions)
{
    m_file.write(PacketFile::mark);
}

void PacketFile::Writer::append(QByteArrayView packetBytes)
{
    if (!m_file.isOpen())
        m_file.write(packetBytes); // raises: the writing was given up
    m_size += packetBytes.size();
    // m_size leaves out the mark, so it is added here. A file of exactly maxFileSize passes, as it
    // does in read().
    if (m_size + markSize > maxFileSize)
        m_file.fail(u"数据大于1 GB"_s);
    m_file.write(packetBytes);
}

void PacketFile::Writer::commit()
{
    if (m_size == 0 && m_file.isOpen())
        m_file.fail(u"没有数据包"_s);
    m_file.commit();
    // Changes kept beside belong to the file just replaced; after the rename, so that a kill
    // in between leaves a change file whose stamp no longer fits.
    ChangeFile::remove(m_file.fileName());
}
