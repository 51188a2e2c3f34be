#include "rpc/Wire.h"

#include "platform/Errors.h"

#include <QCborStreamReader>
#include <QtEndian>
#include <bit>
#include <string>
#include <string_view>
#include <limits>

using namespace Qt::StringLiterals;

namespace Wire {
namespace {

[[noreturn]] void fail(const QString &what)
{
    throw EInterpreterError(what);
}

// Writes CBOR by hand: the heads are trivial, and a hand-made writer can leave a large
// byte string out of the envelope and hand it over as a shared segment.
class Encoder final {
public:
    Encoder() : m_current(HeaderSize, '\0') { m_current.reserve(256); }

    void head(quint8 major, quint64 value)
    {
        const char type = char(major << 5);
        if (value < 24) {
            m_current.append(char(type | char(value)));
        } else if (value <= 0xff) {
            m_current.append(char(type | 24));
            m_current.append(char(value));
        } else if (value <= 0xffff) {
            m_current.append(char(type | 25));
            appendBigEndian(quint16(value));
        } else if (value <= 0xffffffffu) {
            m_current.append(char(type | 26));
            appendBigEndian(quint32(value));
        } else {
            m_current.append(char(type | 27));
            appendBigEndian(quint64(value));
        }
    }

    // Keys and other fixed ASCII texts, without a detour through QString.
    void ascii(std::string_view s)
    {
        head(3, s.size());
        m_current.append(s.data(), qsizetype(s.size()));
    }

    void text(const QString &s)
    {
        const QByteArray utf8 = s.toUtf8();
        head(3, quint64(utf8.size()));
        m_current.append(utf8);
    }

    void bytes(const QByteArray &b)
    {
        head(2, quint64(b.size()));
        if (b.size() < LargeBytes) {
            m_current.append(b);
            return;
        }
        m_segments.append(std::exchange(m_current, QByteArray()));
        m_segments.append(b);
    }

    void integer(qint64 n)
    {
        if (n >= 0)
            head(0, quint64(n));
        else
            head(1, quint64(-(n + 1)));
    }

    void value(const QVariant &v, int depth)
    {
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            m_current.append(char(0xf6));
            return;
        case QMetaType::Bool:
            m_current.append(char(v.toBool() ? 0xf5 : 0xf4));
            return;
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
            integer(v.toLongLong());
            return;
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            if (v.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                fail(u"integer %1 is out of the 64-bit signed range"_s.arg(v.toULongLong()));
            integer(v.toLongLong());
            return;
        case QMetaType::Float:
        case QMetaType::Double:
            m_current.append(char(0xfb));
            appendBigEndian(std::bit_cast<quint64>(v.toDouble()));
            return;
        case QMetaType::QString:
            text(v.toString());
            return;
        case QMetaType::QByteArray:
            bytes(v.toByteArray());
            return;
        case QMetaType::QStringList:
        case QMetaType::QVariantList: {
            if (depth >= MaxDepth)
                fail(u"arrays are nested deeper than %1 levels"_s.arg(MaxDepth));
            const QVariantList list = v.toList();
            head(4, quint64(list.size()));
            for (const QVariant &item : list)
                value(item, depth + 1);
            return;
        }
        default:
            fail(u"a value of type %1 cannot be sent"_s.arg(QString::fromLatin1(v.typeName())));
        }
    }

    void array(const QVariantList &list)
    {
        head(4, quint64(list.size()));
        for (const QVariant &item : list)
            value(item, 1);
    }

    Segments finish()
    {
        if (!m_current.isEmpty())
            m_segments.append(std::move(m_current));
        qint64 total = -HeaderSize;
        for (const QByteArray &s : std::as_const(m_segments))
            total += s.size();
        if (total > qint64(MaxFrameSize))
            fail(u"the message of %1 bytes is larger than the limit of %2 bytes"_s.arg(total).arg(MaxFrameSize));
        qToBigEndian(quint32(total), m_segments.first().data());
        return std::move(m_segments);
    }

private:
    template<typename T>
    void appendBigEndian(T value)
    {
        char buffer[sizeof(T)];
        qToBigEndian(value, buffer);
        m_current.append(buffer, sizeof(T));
    }

    Segments m_segments;
    QByteArray m_current;
};

// Keys are short ASCII: std::string keeps them without an allocation.
using Entry = std::pair<std::string, QVariant>;
constexpr qsizetype MaxKeyLength = 15;

QString keyText(std::string_view key)
{
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}
using Entries = QList<Entry>;

// Reads one message body with full checks. A large definite-length byte string that is a
// top-level value, or an element of a top-level array, is not copied while parsing: its
// place is noted, and the largest one is later moved to the front of the body, which then
// becomes that byte string.
class Decoder final {
public:
    explicit Decoder(QByteArray &&body) : m_body(std::move(body)), m_reader(m_body.constData(), m_body.size()) {}

    Entries read()
    {
        check();
        if (!m_reader.isMap())
            fail(u"the message is not a map"_s);
        m_reader.enterContainer();
        Entries entries;
        entries.reserve(4);
        while (check(), m_reader.hasNext()) {
            if (!m_reader.isString())
                fail(u"a key of the message is not text"_s);
            std::string key = readKey();
            for (const Entry &e : std::as_const(entries)) {
                if (e.first == key)
                    fail(u"the key \"%1\" occurs twice"_s.arg(keyText(key)));
            }
            QVariant value = topValue(int(entries.size()));
            entries.append({std::move(key), std::move(value)});
        }
        check();
        m_reader.leaveContainer();
        check();
        if (m_reader.currentOffset() != m_body.size())
            fail(u"bytes follow the message"_s);
        resolveDeferred(entries);
        return entries;
    }

private:
    struct Deferred {
        int entry;
        int index; // -1: the entry's value itself
        qsizetype offset;
        qsizetype length;
    };

    void check()
    {
        const QCborError error = m_reader.lastError();
        if (error != QCborError::NoError)
            fail(u"invalid CBOR: %1"_s.arg(error.toString()));
    }

    QVariant topValue(int entry)
    {
        if (!m_reader.isArray())
            return value(0, entry, -1);
        m_reader.enterContainer();
        QVariantList list;
        while (check(), m_reader.hasNext())
            list.append(value(1, entry, int(list.size())));
        check();
        m_reader.leaveContainer();
        return list;
    }

    // entry >= 0: the value may be deferred at that place.
    QVariant value(int depth, int entry = -1, int index = -1)
    {
        check();
        switch (m_reader.type()) {
        case QCborStreamReader::UnsignedInteger: {
            const quint64 n = m_reader.toUnsignedInteger();
            if (n > quint64(std::numeric_limits<qint64>::max()))
                fail(u"integer out of the 64-bit signed range"_s);
            m_reader.next();
            return qint64(n);
        }
        case QCborStreamReader::NegativeInteger: {
            const quint64 magnitude = quint64(m_reader.toNegativeInteger()); // the value is -magnitude
            if (magnitude - 1 > quint64(std::numeric_limits<qint64>::max()))
                fail(u"integer out of the 64-bit signed range"_s);
            m_reader.next();
            return qint64(-qint64(magnitude - 1) - 1);
        }
        case QCborStreamReader::SimpleType:
            if (m_reader.isNull()) {
                m_reader.next();
                return QVariant();
            }
            if (m_reader.isBool()) {
                const bool b = m_reader.toBool();
                m_reader.next();
                return b;
            }
            fail(u"unsupported simple value %1"_s.arg(int(m_reader.toSimpleType())));
        case QCborStreamReader::Float16: {
            const double d = double(float(m_reader.toFloat16()));
            m_reader.next();
            return d;
        }
        case QCborStreamReader::Float: {
            const double d = m_reader.toFloat();
            m_reader.next();
            return d;
        }
        case QCborStreamReader::Double: {
            const double d = m_reader.toDouble();
            m_reader.next();
            return d;
        }
        case QCborStreamReader::String:
            return readText();
        case QCborStreamReader::ByteArray:
            if (entry >= 0 && m_reader.isLengthKnown() && qint64(m_reader.length()) >= LargeBytes)
                return defer(entry, index);
            return readBytes();
        case QCborStreamReader::Array: {
            if (depth >= MaxDepth)
                fail(u"arrays are nested deeper than %1 levels"_s.arg(MaxDepth));
            m_reader.enterContainer();
            QVariantList list;
            while (check(), m_reader.hasNext())
                list.append(value(depth + 1));
            check();
            m_reader.leaveContainer();
            return list;
        }
        case QCborStreamReader::Map:
            fail(u"a map is not a valid value"_s);
        case QCborStreamReader::Tag:
            fail(u"a tagged item is not a valid value"_s);
        default:
            fail(u"the message ends early"_s);
        }
    }

    // Never allocates more than what the body holds, whatever a chunk claims.
    void checkChunk()
    {
        const qsizetype chunk = m_reader.currentStringChunkSize();
        if (chunk > m_body.size() - m_reader.currentOffset())
            fail(u"a string is longer than the message"_s);
    }

    template<typename T>
    T readChunks(QCborStreamReader::StringResult<T> (QCborStreamReader::*readChunk)())
    {
        T all;
        for (;;) {
            checkChunk();
            auto r = (m_reader.*readChunk)();
            if (r.status != QCborStreamReader::Ok)
                break;
            if (all.isEmpty())
                all = std::move(r.data);
            else
                all += r.data;
        }
        check();
        return all;
    }

    // A key longer than any known one is refused unread.
    std::string readKey()
    {
        std::string key;
        for (;;) {
            const qsizetype size = m_reader.currentStringChunkSize();
            if (size > MaxKeyLength - qsizetype(key.size()))
                fail(u"unexpected key"_s);
            const size_t old = key.size();
            key.resize(old + size_t(qMax<qsizetype>(size, 0)));
            const auto r = m_reader.readStringChunk(key.data() + old, qMax<qsizetype>(size, 0));
            if (r.status != QCborStreamReader::Ok) {
                key.resize(old);
                break;
            }
            key.resize(old + size_t(r.data));
        }
        check();
        return key;
    }

    QString readText() { return readChunks<QString>(&QCborStreamReader::readString); }
    QByteArray readBytes() { return readChunks<QByteArray>(&QCborStreamReader::readByteArray); }

    QVariant defer(int entry, int index)
    {
        const qsizetype at = qsizetype(m_reader.currentOffset());
        const quint8 info = quint8(m_body.at(at)) & 0x1f;
        const qsizetype headLength = info < 24 ? 1 : info == 24 ? 2 : info == 25 ? 3 : info == 26 ? 5 : 9;
        const qsizetype length = qsizetype(m_reader.length());
        if (length > m_body.size() - at - headLength)
            fail(u"a byte string is longer than the message"_s);
        m_deferred.append({entry, index, at + headLength, length});
        m_reader.next();
        return QByteArray();
    }

    void resolveDeferred(Entries &entries)
    {
        if (m_deferred.isEmpty())
            return;
        qsizetype largest = 0;
        for (qsizetype i = 1; i < m_deferred.size(); ++i) {
            if (m_deferred[i].length > m_deferred[largest].length)
                largest = i;
        }
        // The others are copied first, while the body is still intact.
        for (qsizetype i = 0; i < m_deferred.size(); ++i) {
            if (i != largest)
                place(entries, m_deferred[i], m_body.mid(m_deferred[i].offset, m_deferred[i].length));
        }
        const Deferred &d = m_deferred[largest];
        char *data = m_body.data();
        memmove(data, data + d.offset, size_t(d.length));
        m_body.truncate(d.length);
        place(entries, d, std::move(m_body));
    }

    static void place(Entries &entries, const Deferred &d, QByteArray &&bytes)
    {
        if (d.index < 0) {
            entries[d.entry].second = std::move(bytes);
            return;
        }
        // Taking the list out keeps it unshared, so setting the element copies no bytes.
        QVariantList list = std::exchange(entries[d.entry].second, QVariant()).toList();
        list[d.index] = std::move(bytes);
        entries[d.entry].second = std::move(list);
    }

    QByteArray m_body;
    QCborStreamReader m_reader;
    QList<Deferred> m_deferred;
};

// Checks that a message has exactly the given keys and hands out their values.
class Shape final {
public:
    Shape(Entries &&entries) : m_entries(std::move(entries)) {}

    bool hasKey(std::string_view key) const
    {
        for (const Entry &e : m_entries) {
            if (e.first == key)
                return true;
        }
        return false;
    }

    void expectKeys(std::initializer_list<std::string_view> keys) const
    {
        for (const Entry &e : m_entries) {
            if (std::find(keys.begin(), keys.end(), e.first) == keys.end())
                fail(u"unexpected key \"%1\""_s.arg(keyText(e.first)));
        }
        for (std::string_view key : keys) {
            if (!hasKey(key))
                fail(u"the key \"%1\" is missing"_s.arg(keyText(key)));
        }
    }

    QVariant take(std::string_view key)
    {
        for (Entry &e : m_entries) {
            if (e.first == key)
                return std::move(e.second);
        }
        fail(u"the key \"%1\" is missing"_s.arg(keyText(key)));
    }

    QString text(std::string_view key)
    {
        const QVariant v = take(key);
        if (v.typeId() != QMetaType::QString)
            fail(u"\"%1\" is not text"_s.arg(keyText(key)));
        return v.toString();
    }

    QVariantList array(std::string_view key)
    {
        QVariant v = take(key);
        if (v.typeId() != QMetaType::QVariantList)
            fail(u"\"%1\" is not an array"_s.arg(keyText(key)));
        return std::move(*static_cast<QVariantList *>(v.data()));
    }

private:
    Entries m_entries;
};

} // namespace

quint32 frameLength(const char header[HeaderSize])
{
    return qFromBigEndian<quint32>(header);
}

Segments encodeCreate(const QString &serverName, const QString &guid)
{
    Encoder e;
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

Request decodeRequest(QByteArray &&body)
{
    Shape shape(Decoder(std::move(body)).read());
    Request request;
    const QString op = shape.text("op");
    if (op == u"create") {
        shape.expectKeys({"op", "server", "guid"});
        request.kind = Request::Create;
        request.serverName = shape.text("server");
        request.guid = shape.text("guid");
    } else if (op == u"call") {
        shape.expectKeys({"op", "method", "args"});
        request.kind = Request::Call;
        request.method = shape.text("method");
        request.args = shape.array("args");
    } else {
        fail(u"unknown operation \"%1\""_s.arg(op));
    }
    return request;
}

Reply decodeReply(QByteArray &&body)
{
    Shape shape(Decoder(std::move(body)).read());
    Reply reply;
    if (shape.hasKey("error")) {
        shape.expectKeys({"error"});
        reply.kind = Reply::Error;
        reply.error = shape.text("error");
    } else if (shape.hasKey("ok")) {
        shape.expectKeys({"ok"});
        const QVariant ok = shape.take("ok");
        if (ok.typeId() != QMetaType::Bool || !ok.toBool())
            fail(u"\"ok\" is not true"_s);
        reply.kind = Reply::Ok;
    } else {
        shape.expectKeys({"result", "args"});
        reply.kind = Reply::Result;
        reply.result = shape.take("result");
        reply.args = shape.array("args");
    }
    return reply;
}

} // namespace Wire
