#include "data/DataPacket.h"

#include "data/PacketParser.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The self-described CBOR tag 55799 that opens every packet file.
constexpr char fileMark[] = {char(0xD9), char(0xD9), char(0xF7)};
constexpr qsizetype markSize = sizeof fileMark;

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
        throw EFileError(u"Cannot open '%1': the file does not exist"_s.arg(fileName));
    if (!info.isFile())
        throw EFileError(u"Cannot open '%1': it is not a regular file"_s.arg(fileName));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(u"Cannot open '%1': %2"_s.arg(fileName, file.errorString()));
    const qint64 size = file.size();
    if (size == 0)
        throw EFileError(u"'%1' is not a data file: it is empty"_s.arg(fileName));
    if (size > maxFileSize)
        throw EFileError(u"'%1' is not a data file: it is larger than 1 GiB"_s.arg(fileName));
    QByteArray bytes = file.read(size);
    if (bytes.size() != size)
        throw EFileError(u"Cannot read '%1': %2"_s.arg(fileName, file.errorString()));
    if (!bytes.startsWith(QByteArrayView(fileMark, markSize)))
        throw EFileError(u"'%1' is not a data file: it does not begin with D9 D9 F7"_s.arg(fileName));
    ParsedPacket parsed = parsePacket(QByteArrayView(bytes).sliced(markSize), KeepRows::No,
                                      u"'%1' is damaged"_s.arg(fileName), markSize);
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
    : m_file(std::make_unique<QSaveFile>(fileName)), m_fileName(fileName)
{
    const QFileInfo info(fileName);
    if (!info.absoluteDir().exists())
        throw EFileError(u"Cannot write '%1': the folder does not exist"_s.arg(fileName));
    // The packet lands in a file beside the target, which replaces it only once complete.
    if (!m_file->open(QIODevice::WriteOnly))
        throw EFileError(u"Cannot write '%1': %2"_s.arg(fileName, m_file->errorString()));
    if (permissions && !m_file->setPermissions(*permissions))
        fail(u"the permissions cannot be set"_s);
    if (m_file->write(fileMark, markSize) != markSize)
        fail(m_file->errorString());
}

PacketFile::Writer::~Writer()
{
    if (m_file && m_file->isOpen())
        m_file->cancelWriting(); // the file beside goes; the target is untouched
}

void PacketFile::Writer::fail(const QString &why)
{
    m_file->cancelWriting();
    m_file.reset();
    throw EFileError(u"Cannot write '%1': %2"_s.arg(m_fileName, why));
}

void PacketFile::Writer::append(QByteArrayView packetBytes)
{
    if (!m_file)
        throw EFileError(u"Cannot write '%1': the file was already given up"_s.arg(m_fileName));
    m_size += packetBytes.size();
    if (m_size + markSize > maxFileSize)
        fail(u"the data is larger than 1 GiB"_s);
    if (m_file->write(packetBytes.data(), packetBytes.size()) != packetBytes.size())
        fail(m_file->errorString());
}

void PacketFile::Writer::commit()
{
    if (!m_file)
        throw EFileError(u"Cannot write '%1': the file was already given up"_s.arg(m_fileName));
    if (m_size == 0)
        fail(u"no data packet"_s);
    if (!m_file->commit()) {
        const QString why = m_file->errorString();
        m_file.reset();
        throw EFileError(u"Cannot write '%1': %2"_s.arg(m_fileName, why));
    }
    m_file.reset();
}
