// libFuzzer entry for the packet reader: any bytes either decode or raise the project's own
// error; a crash, a leak or undefined behaviour is a finding.
#include "data/DataPacket.h"
#include "platform/Errors.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray packet(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const DecodedPacket decoded = DataPacket::decode(packet);
        // What decodes must decode again the same from its own encoding.
        const DecodedPacket again =
            DataPacket::decode(DataPacket::encode(decoded.fields, decoded.rows));
        if (again.fields != decoded.fields || again.rows.size() != decoded.rows.size())
            __builtin_trap();
    } catch (const Exception &) {
    }
    try {
        qsizetype rows = 0;
        DataPacket::decodeFields(packet, &rows);
    } catch (const Exception &) {
    }
    return 0;
}
