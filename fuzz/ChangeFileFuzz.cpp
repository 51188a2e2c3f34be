// libFuzzer entry for the change file kept beside a packet file, read as every reader of the
// packet file reads it: the input is what follows the file's stamp (the version, the key
// field, the keys and the rows), so that the changes apply to the fixed file beside; the
// read yields a packet or raises the project's own error.
#include "data/ChangeFile.h"
#include "data/DataPacket.h"
#include "platform/CborWriter.h"
#include "platform/Errors.h"

#include "FuzzFile.h"

#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

const FieldDefs fields{{u"CKDM"_s, FieldType::String, 10}, {u"CKMC"_s, FieldType::String, 40},
                       {u"Qty"_s, FieldType::Integer, 0}};

// The packet file, written once; its stamp stays as long as nothing writes it again.
const QString &packetFile()
{
    static const QString path = [] {
        const QString name = inputAsFile(nullptr, 0, u"base.dat"_s);
        PacketFile::write(name, DataPacket::encode(fields, {{u"CK01"_s, u"一号库"_s, qint64(1)},
                                                            {u"CK02"_s, u"二号库"_s, qint64(2)}}));
        return name;
    }();
    return path;
}

QByteArray stampHead()
{
    QFile file(packetFile());
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    const ChangeFile::Stamp stamp = ChangeFile::stampOf(file.handle());
    CborWriter out;
    out.raw(PacketFile::mark.data(), PacketFile::mark.size());
    out.head(Cbor::Array, 8);
    out.string(Cbor::Text, "changes", 7);
    out.head(Cbor::Unsigned, stamp.inode);
    out.head(Cbor::Unsigned, quint64(stamp.size));
    out.head(Cbor::Unsigned, quint64(stamp.modifiedNs));
    return out.take();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QByteArray head = stampHead();
    const QByteArray changes =
        head + QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    inputAsFile(reinterpret_cast<const uint8_t *>(changes.constData()), size_t(changes.size()),
                u"base.chg"_s);
    try {
        const DecodedPacket packet = DataPacket::decode(PacketFile::read(packetFile()));
        if (packet.fields != fields)
            std::abort(); // the file's own fields, whatever the changes
    } catch (const Exception &) {
    }
    return 0;
}
