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
    const QFileInfo info(fileName);
    if (!info.absoluteDir().exists())
        throw EFileError(u"Cannot write '%1': the folder does not exist"_s.arg(fileName));
    // The packet lands in a file beside the target, which replaces it only once complete.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFileError(u"Cannot write '%1': %2"_s.arg(fileName, file.errorString()));
    if (permissions && !file.setPermissions(*permissions))
        throw EFileError(u"Cannot write '%1': the permissions cannot be set"_s.arg(fileName));
    if (file.write(fileMark, markSize) != markSize || file.write(packet) != packet.size()
        || !file.commit()) {
        const QString why = file.errorString();
        file.cancelWriting();
        throw EFileError(u"Cannot write '%1': %2"_s.arg(fileName, why));
    }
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
