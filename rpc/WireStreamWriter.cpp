#include "rpc/WireEncoder.h"

// A result whose arguments hold a streamed byte string, written as its pieces come.
namespace Wire {

namespace {

QVariant settled(const QVariant &result)
{
    if (result.metaType() == QMetaType::fromType<LateResult>())
        return result.value<LateResult>().value();
    return result;
}

qsizetype streamedArgument(const QVariantList &args)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i].metaType() == QMetaType::fromType<StreamedBytes>())
            return i;
    }
    return -1;
}

} // namespace

bool writeResult(QVariant &result, QVariantList args, const SegmentWriter &write)
{
    const qsizetype at = streamedArgument(args);
    if (at < 0) {
        result = settled(result);
        write(encodeResult(result, args));
        return true;
    }
    const std::shared_ptr<PieceSource> source = args[at].value<StreamedBytes>().source;
    QByteArray first;
    QByteArray piece;
    if (!source->next(first) || !source->next(piece)) {
        // Small enough for one piece: a whole message, as every peer reads it.
        args[at] = std::move(first);
        result = settled(result);
        write(encodeResult(result, args));
        return true;
    }

    // The arguments come first, so that the result can tell how the pieces ended; the
    // values around the stream are encoded before any of it goes out.
    Encoder head;
    head.head(5, 2);
    head.ascii("args");
    head.head(4, quint64(args.size()));
    for (qsizetype i = 0; i < at; ++i)
        head.value(args[i], 1);
    head.byte(Cbor::indefiniteBytes);
    Encoder after(Encoder::Continued);
    after.byte(Cbor::breakByte);
    for (qsizetype i = at + 1; i < args.size(); ++i)
        after.value(args[i], 1);
    after.ascii("result");
    Segments tail = after.take();

    try {
        head.bytes(first);
        head.bytes(piece);
        bool open = write(head.finishFirstStreamed());
        while (open && source->next(piece)) {
            Encoder chunk(Encoder::Continued);
            chunk.bytes(piece);
            open = write(chunk.take());
        }
        if (!open)
            return false;
        result = settled(result);
        Encoder last(Encoder::Continued);
        last.value(result, 0);
        for (QByteArray &part : last.take())
            tail.append(std::move(part));
        return write(tail);
    } catch (...) {
        return false; // the stream cannot be ended in a way the peer would understand
    }
}

} // namespace Wire
