// libFuzzer entry for the message relay's frames: bytes arriving in any pieces give the same
// frames as arriving at once, and the frames written again read back the same.
#include "msgclient/MessageFrame.h"

#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QList<QByteArray> frames(MessageFrame::Reader &reader)
{
    QList<QByteArray> out;
    QByteArray payload;
    while (reader.next(payload))
        out.append(payload);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte sets the piece size of the second reading.
    const qsizetype piece = 1 + data[0] % 7;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    MessageFrame::Reader whole;
    whole.append(bytes);
    const QList<QByteArray> once = frames(whole);

    MessageFrame::Reader pieces;
    QList<QByteArray> inPieces;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        pieces.append(bytes.mid(at, piece));
        inPieces += frames(pieces);
    }
    if (inPieces != once || pieces.buffered() != whole.buffered())
        std::abort();
    pieces.discardIncomplete();
    if (pieces.buffered() != 0)
        std::abort();

    QByteArray again;
    for (const QByteArray &payload : once)
        again += MessageFrame::encode(payload);
    MessageFrame::Reader reread;
    reread.append(again);
    if (frames(reread) != once || reread.buffered() != 0)
        std::abort();
    return 0;
}
