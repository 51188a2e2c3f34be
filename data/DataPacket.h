#pragma once

#include "data/FieldDef.h"
#include "platform/FileReplacement.h"

#include <QByteArray>
#include <QFileDevice>
#include <QList>
#include <QVariant>
#include <memory>
#include <optional>

// A data packet: field definitions and rows, encoded as a CBOR map
// {"fields": [{"name","type","size"}...], "rows": [[v...]...]}.
// Values are QVariant: null (invalid QVariant), qint64, double, bool, QString,
// QDateTime (UTC) and QByteArray.
using Row = QList<QVariant>;

struct DecodedPacket {
    FieldDefs fields;
    QList<Row> rows;
};

namespace DataPacket {

// Raises EFileError with a clear text for anything that is not a valid packet: wrong
// types, rows of the wrong width, truncation, trailing bytes. Never trusts a length.
DecodedPacket decode(const QByteArray &packet);
// Reads only the field definitions and the row count; the same checks as decode().
FieldDefs decodeFields(const QByteArray &packet, qsizetype *rowCount = nullptr);
QByteArray encode(const FieldDefs &fields, const QList<Row> &rows);
// The bytes a packet of these fields begins with, up to the indefinite-length head of its
// rows; rows (arrays of one value per field) and a break (FF) complete it. Its buffer has
// room for some rows past it.
QByteArray packetHead(const FieldDefs &fields);
// One value as a row holds it, converted to its field's type as Writer::addRow converts it.
QByteArray encodeValue(const FieldDef &field, const QVariant &value);

// Encodes a packet row by row without holding the rows, for large tables. Values are
// converted to their field's type as TField::SetValue does (EConvertError when they cannot be).
class Writer final {
public:
    // Rows of unknown count; sizeHint, when known, is the expected size of the packet in bytes.
    explicit Writer(const FieldDefs &fields, qsizetype sizeHint = 0);
    ~Writer();
    void addRow(const Row &row);
    // Ends the packet and hands over its bytes.
    QByteArray finish();

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace DataPacket

// A packet file: the self-described CBOR tag 55799 (D9 D9 F7) followed by the packet.
namespace PacketFile {

// The tag that opens every packet file (and the change file beside one).
constexpr QByteArrayView mark("\xD9\xD9\xF7", 3);

// Larger files are refused unread.
constexpr qint64 maxFileSize = qint64(1) << 30;

QByteArray read(const QString &fileName);          // the packet bytes; EFileError on failure
// The same, also handing out the field definitions and the row count found while checking.
QByteArray read(const QString &fileName, FieldDefs *fields, qsizetype *rowCount);
void write(const QString &fileName, const QByteArray &packet); // beside, then rename
// The same, with the file's permissions set before any data lands in it.
void write(const QString &fileName, const QByteArray &packet, QFileDevice::Permissions permissions);

// Writes a packet file while its bytes arrive, into a file beside the target that replaces
// it only at commit(). Without a commit (an error, a copy that failed half-way) the file
// beside is removed and the target stays as it was. Raises EFileError.
class Writer final {
public:
    explicit Writer(const QString &fileName, std::optional<QFileDevice::Permissions> permissions = {});

    void append(QByteArrayView packetBytes);
    void commit();

private:
    FileReplacement m_file;
    qint64 m_size = 0;
};

} // namespace PacketFile
