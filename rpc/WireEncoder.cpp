/*
 * Builds each whole message as a CBOR map in an Encoder of its own, written key by key in a fixed
 * order, and ends it with finish(), which checks the size and fills in the header.
 */
#include "rpc/WireEncoder.h"

// The messages of the protocol, written whole.
namespace Wire {

// The length leaves out the header, as finish() starts its sum at -HeaderSize.
quint32 frameLength(const char header[HeaderSize])
{
    return qFromBigEndian<quint32>(header);
}

Segments encodeCreate(const QString &serverName, const QString &guid)
{
    Encoder e;
    // Major type 5 opens a map of 3 pairs, so op, server and guid must each follow with one value.
    e.head(5, 3);
    e.ascii("op");
    e.ascii("create");
    e.ascii("server");
    e.text(serverName);
    e.ascii("guid");
    e.text(guid);
    return e.finish();
}

Segments encodeCall(const QString &method, const QVariantList &args)
{
    Encoder e;
    e.head(5, 3);
    e.ascii("op");
    e.ascii("call");
    e.ascii("method");
    e.text(method);
    e.ascii("args");
    e.array(args);
    return e.finish();
}

Segments encodeOk()
{
    Encoder e;
    e.head(5, 1);
    e.ascii("ok");
    e.value(true, 0);
    return e.finish();
}

Segments encodeError(const QString &text)
{
    Encoder e;
    e.head(5, 1);
    e.ascii("error");
    e.text(text);
    return e.finish();
}

Segments encodeResult(const QVariant &result, const QVariantList &args)
{
    Encoder e;
    e.head(5, 2);
    e.ascii("result");
    e.value(result, 0);
    e.ascii("args");
    e.array(args);
    return e.finish();
}

QByteArray joined(const Segments &segments)
{
    QByteArray all;
    for (const QByteArray &s : segments)
        all += s;
    return all;
}

} // namespace Wire
