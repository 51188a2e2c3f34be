// libFuzzer entry for the remote-call message decoder, as the server reads a request and the
// client reads an answer: any body either decodes or raises the project's own error. The body
// is read in place, as both sides read a small message, with the texts each side expects to
// see again, and must give what a plain read gives; what decodes is written again, and
// reading that back gives the same bytes.
#include "platform/Errors.h"
#include "rpc/Wire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

void same(const QByteArray &a, const QByteArray &b)
{
    if (a != b)
        std::abort();
}

// The two reads of one body give the same message, and what it writes reads back to the
// same bytes.
template<typename Message, typename Write, typename Read>
void agree(const Message &hinted, const Message &plain, Write write, Read read)
{
    const QByteArray once = write(hinted);
    same(write(plain), once);
    same(write(read(once.mid(Wire::HeaderSize))), once);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray owned(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto inPlace = [&] {
        return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    };
    static const QString lastMethod = u"SelectData"_s;
    static const QVariantList sent{u"select 1 as one"_s, QVariant(), u"中文"_s};
    // Read in place with the likely texts, and from a copy without: the same message.
    try {
        const Wire::Request request = Wire::decodeRequest(inPlace(), QDeadlineTimer::Forever, &lastMethod);
        const Wire::Request plain = Wire::decodeRequest(QByteArray(owned));
        if (request.kind == Wire::Request::Call)
            agree(request, plain,
                  [](const Wire::Request &r) { return Wire::joined(Wire::encodeCall(r.method, r.args)); },
                  [](QByteArray body) { return Wire::decodeRequest(std::move(body)); });
    } catch (const Exception &) {
    }
    try {
        const Wire::Reply reply = Wire::decodeReply(inPlace(), QDeadlineTimer::Forever, &sent);
        const Wire::Reply plain = Wire::decodeReply(QByteArray(owned));
        if (reply.kind == Wire::Reply::Result)
            agree(reply, plain,
                  [](const Wire::Reply &r) { return Wire::joined(Wire::encodeResult(r.result, r.args)); },
                  [](QByteArray body) { return Wire::decodeReply(std::move(body)); });
    } catch (const Exception &) {
    }
    return 0;
}
