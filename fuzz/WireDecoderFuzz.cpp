// libFuzzer entry for the remote-call message decoder, as the server reads a request and the
// client reads an answer: any body either decodes or raises the project's own error.
#include "platform/Errors.h"
#include "rpc/Wire.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        Wire::Request request = Wire::decodeRequest(QByteArray(body));
        if (request.kind == Wire::Request::Call)
            Wire::encodeCall(request.method, request.args);
    } catch (const Exception &) {
    }
    try {
        Wire::Reply reply = Wire::decodeReply(QByteArray(body));
        if (reply.kind == Wire::Reply::Result)
            Wire::encodeResult(reply.result, reply.args);
    } catch (const Exception &) {
    }
    return 0;
}
