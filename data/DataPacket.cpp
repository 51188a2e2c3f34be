/*
 * Both functions hand the bytes to parsePacket and report failures under the same text; one keeps
 * the rows, the other drops them and passes out their count where asked.
 */
#include "data/DataPacket.h"

#include "data/PacketParser.h"

using namespace Qt::StringLiterals;

namespace {
const QString invalidPacket = u"数据包无效"_s;
}

DecodedPacket DataPacket::decode(const QByteArray &packet)
{
    ParsedPacket parsed = parsePacket(packet, KeepRows::Yes, invalidPacket);
    return {std::move(parsed.fields), std::move(parsed.rows)};
}

FieldDefs DataPacket::decodeFields(const QByteArray &packet, qsizetype *rowCount)
{
    ParsedPacket parsed = parsePacket(packet, KeepRows::No, invalidPacket);
    if (rowCount)
        *rowCount = parsed.rowCount;
    return std::move(parsed.fields);
}
