#include "rpc/Wire.h"

#include "platform/Cbor.h"
#include "platform/CborValues.h"
#include "rpc/WireFail.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>

using namespace Qt::StringLiterals;

// The messages of the protocol, read whole or as they arrive.
namespace Wire {
namespace {

// The keys a message may have, in a fixed order; a key is known by its place in the list.
using Keys = std::span<const std::string_view>;
constexpr std::string_view requestKeys[] = {"op", "server", "guid", "method", "args"};
constexpr std::string_view replyKeys[] = {"error", "ok", "result", "args"};
constexpr qsizetype MaxKeyLength = 15;

QString keyText(std::string_view key)
{
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

// The values of a message by the place of their key; a valid message has at most three.
struct Fields {
    static constexpr int MaxKeys = 5;
    explicit Fields(Keys k) : keys(k) {}
    Keys keys;
    // The values in the order they came, each built in its place; slot[i]: where the value
    // of keys[i] is, -1 while it has not come.
    QVarLengthArray<QVariant, MaxKeys> built;
    qint8 slot[MaxKeys] = {-1, -1, -1, -1, -1};
    // Texts the message is likely to hold: the value of key i, or the elements of its array.
    // A text equal to one shares it instead of being copied.
    const QString *likelyText[MaxKeys] = {};
    const QVariantList *likelyElements[MaxKeys] = {};

    const QString *likely(int key, int index) const
    {
        if (index < 0)
            return likelyText[key];
        const QVariantList *elements = likelyElements[key];
        if (!elements || index >= elements->size()
            || elements->at(index).typeId() != QMetaType::QString)
            return nullptr;
        return static_cast<const QString *>(elements->at(index).constData());
    }

    bool has(int i) const { return slot[i] >= 0; }
    QVariant &value(int i) { return built[slot[i]]; }
    std::string_view key(int i) const { return keys[size_t(i)]; }
    int indexOf(std::string_view key) const
    {
        const auto it = std::find(keys.begin(), keys.end(), key);
        return it == keys.end() ? -1 : int(it - keys.begin());
    }

    // The message has exactly the keys of one shape: those whose bits are in wanted.
    void expect(unsigned wanted) const
    {
        for (int i = 0; i < int(keys.size()); ++i) {
            if (has(i) && !(wanted & (1u << i)))
                fail(u"意外的键“%1”"_s.arg(keyText(key(i))));
        }
        for (int i = 0; i < int(keys.size()); ++i) {
            if (!has(i) && (wanted & (1u << i)))
                fail(u"缺少键“%1”"_s.arg(keyText(key(i))));
        }
    }
    QVariant take(int i) { return std::move(value(i)); }
    QString text(int i)
    {
        if (value(i).typeId() != QMetaType::QString)
            fail(u"“%1”不是文本"_s.arg(keyText(key(i))));
        return std::move(*static_cast<QString *>(value(i).data()));
    }
    QVariantList array(int i)
    {
        if (value(i).typeId() != QMetaType::QVariantList)
            fail(u"“%1”不是数组"_s.arg(keyText(key(i))));
        return std::move(*static_cast<QVariantList *>(value(i).data()));
    }
};

// A streamed message is received in steps of at least this much.
constexpr qsizetype ReceiveRoom = 64 * 1024;

// A value of type T made at the end of out (a list, or the values of a message) and handed
// out to be filled: a QVariant built elsewhere and moved in costs more than the rest.
// Through data(), which marks the value as set: a QVariant made from a type alone is null
// (isNull()) whatever is written into it by constData().
template<typename T, typename Out>
T &emplaced(Out &out)
{
    QVariant &v = out.emplace_back(QMetaType::fromType<T>());
    return *static_cast<T *>(v.data()); // fresh, so the detach copies nothing
}

// Reads one message body with full checks, straight from the bytes: the messages are
// small, and a general CBOR reader costs more than the rest of a call. A large
// definite-length byte string that is a top-level value, or an element of a top-level
// array, is not copied while parsing: its place is noted, and the largest one is later
// moved to the front of the body, which then becomes that byte string.
//
// A streamed message is read the same way while its bytes arrive: whenever the bytes end
// inside an item, more are asked for, and the pieces of a streamed byte string leave the
// buffer as soon as each is checked, so the buffer never holds much more than one piece.
class Decoder final {
public:
    explicit Decoder(QByteArray &&body, QDeadlineTimer deadline, Refill *refill = nullptr,
                     PieceSink *sink = nullptr)
        : m_body(std::move(body)), m_refill(refill), m_sink(sink), m_deadline(deadline)
    {
    }

    // The keys that can belong to the message; reading stops at the first other one, so a
    // message of many keys costs no more than one of a few.
    void read(Fields &fields)
    {
        m_fields = &fields;
        const Cbor::Head top = head();
        if (top.major != Cbor::Map)
            fail(u"消息不是映射"_s);
        if (!top.indefinite && top.arg > fields.keys.size())
            fail(u"消息有%1个键，多于应有的个数"_s.arg(top.arg));
        for (quint64 i = 0; top.indefinite ? !atBreak() : i < top.arg; ++i) {
            if (quint8(peek()) >> 5 != Cbor::Text)
                fail(u"消息的键不是文本"_s);
            char buffer[MaxKeyLength];
            const std::string_view key = readKey(buffer);
            const int at = fields.indexOf(key);
            if (at < 0)
                fail(u"意外的键“%1”"_s.arg(keyText(key)));
            if (fields.has(at))
                fail(u"键“%1”出现两次"_s.arg(keyText(key)));
            m_sinkHere = m_sink && key == "args";
            fields.slot[at] = qint8(fields.built.size());
            topValue(fields.built, at);
        }
        if (m_refill) {
            m_refill->giveBack(QByteArrayView(m_body).sliced(m_pos));
        } else if (m_pos != m_body.size()) {
            fail(u"消息之后还有多余的字节"_s);
        }
        resolveDeferred(fields);
    }

    // The element of the top-level array whose pieces went to the sink; -1: none.
    int sunk() const { return m_sunk; }

private:
    struct Deferred {
        int entry;
        int index; // -1: the entry's value itself
        qsizetype offset;
        qsizetype length;
    };

    [[noreturn]] static void invalid(const QString &what) { fail(u"编码无效：%1"_s.arg(what)); }
    [[noreturn]] static void early() { fail(u"消息提前结束"_s); }
    [[noreturn]] static void refuse(Cbor::Error error)
    {
        switch (error) {
        case Cbor::Error::None:
        case Cbor::Error::EndsEarly:
            early();
        case Cbor::Error::TooLarge:
            fail(u"字符串超过%1字节的上限"_s.arg(Cbor::MaxPiece));
        case Cbor::Error::InvalidUtf8:
            invalid(u"文本字符串的编码无效"_s);
        case Cbor::Error::IllegalType:
            invalid(u"不定长字符串的分段类型不符"_s);
        case Cbor::Error::IllegalNumber:
            invalid(u"使用了保留的附加信息，或在不允许的地方使用了不定长度"_s);
        case Cbor::Error::UnknownType:
            invalid(u"使用了保留的附加信息"_s);
        case Cbor::Error::IllegalSimpleType:
            fail(u"不支持的简单值"_s);
        case Cbor::Error::UnexpectedBreak:
            invalid(u"不定长数据项之外出现了结束标记"_s);
        }
        early();
    }

    const uchar *data() const { return reinterpret_cast<const uchar *>(m_body.constData()); }
    qsizetype size() const { return m_body.size(); }
    qsizetype remaining() const { return m_body.size() - m_pos; }

    // Asks a streamed message for more bytes, at least one; false for a whole message. Grows
    // the buffer only as bytes come, so a length announced but never sent costs nothing.
    bool more(quint64 wanted = 1)
    {
        if (!m_refill)
            return false;
        if (m_pos > 0 && m_pos >= m_body.size() / 2) {
            m_body.remove(0, m_pos); // what is read stays behind: keys, small values, pieces
            m_pos = 0;
        }
        // What comes past the message is given back at its end, so a step may read ahead.
        const qsizetype room = qsizetype(qBound<quint64>(ReceiveRoom, wanted, quint64(qMax<qsizetype>(ReceiveRoom, m_body.size()))));
        const qsizetype before = m_body.size();
        m_refill->more(m_body, room);
        m_envelope += m_body.size() - before;
        if (m_envelope > qint64(Cbor::MaxPiece))
            fail(u"消息超过%1字节的上限"_s.arg(Cbor::MaxPiece));
        return true;
    }
    // Until n bytes are there or the message has no more.
    void await(quint64 n)
    {
        while (quint64(remaining()) < n && more(n - quint64(remaining()))) {
        }
    }

    char peek()
    {
        await(1);
        if (remaining() == 0)
            early();
        return m_body.at(m_pos);
    }
    Cbor::Head head()
    {
        for (;;) {
            Cbor::Head h;
            const Cbor::Error e = Cbor::readHead(data(), size(), m_pos, h);
            if (e == Cbor::Error::None)
                return h;
            if (e != Cbor::Error::EndsEarly || !more())
                refuse(e);
        }
    }
    // Consumes the break that ends an indefinite-length item, if it comes next.
    bool atBreak()
    {
        if (quint8(peek()) != Cbor::breakByte)
            return false;
        ++m_pos;
        return true;
    }

    // The bytes of one definite-length string whose head was just read.
    QByteArrayView string(const Cbor::Head &h)
    {
        if (h.arg <= Cbor::MaxPiece)
            await(h.arg);
        QByteArrayView bytes;
        const Cbor::Error e = Cbor::readString(data(), size(), m_pos, h, Cbor::MaxPiece, bytes);
        if (e == Cbor::Error::EndsEarly)
            fail(m_refill ? u"消息提前结束"_s : u"字符串比消息还长"_s);
        if (e != Cbor::Error::None)
            refuse(e);
        return bytes;
    }

    // A count can never be more than the bytes left, except in a message still arriving.
    void checkCount(quint64 count) const
    {
        if (!m_refill && count > quint64(remaining()))
            early();
    }

    // What building the message costs may grow only with its size (Cbor::DecodeMemoryFactor):
    // a value of one byte costs a whole QVariant.
    void spend(quint64 bytes)
    {
        m_spent += qint64(qMin<quint64>(bytes, quint64(Cbor::MaxPiece) * 64));
        const qint64 size = m_refill ? m_envelope : qint64(m_body.size());
        if (m_spent > Cbor::DecodeMemorySlack + Cbor::DecodeMemoryFactor * size)
            fail(u"消息所需的内存超出其大小允许的范围"_s);
    }
    void step()
    {
        if (++m_steps % Cbor::DeadlineStride == 0 && m_deadline.hasExpired())
            fail(u"读取消息的时间超过了调用允许的时间"_s);
    }
    // The elements of a whole message's array are paid for before it is built; those of an
    // indefinite one, or of a message still arriving, as they come (paid()).
    template<typename Out>
    QVariantList &newList(Out &out, const Cbor::Head &h)
    {
        checkCount(h.arg);
        if (!h.indefinite && !m_refill)
            spend(h.arg * sizeof(QVariant));
        QVariantList &list = emplaced<QVariantList>(out);
        list.reserve(qsizetype(!h.indefinite && !m_refill ? h.arg : qMin<quint64>(h.arg, 1024)));
        return list;
    }
    QVariantList &paid(QVariantList &list, const Cbor::Head &h)
    {
        if (h.indefinite || m_refill)
            spend(sizeof(QVariant));
        return list;
    }

    template<typename Out>
    void topValue(Out &out, int entry)
    {
        if (quint8(peek()) >> 5 != Cbor::Array)
            return value(out, 0, entry, -1);
        const Cbor::Head h = head();
        QVariantList &list = newList(out, h);
        for (quint64 i = 0; h.indefinite ? !atBreak() : i < h.arg; ++i)
            value(paid(list, h), 1, entry, int(list.size()));
    }

    // Adds the next value to out. entry >= 0: a top-level value or element, which may be
    // deferred at that place or share a likely text.
    template<typename Out>
    void value(Out &out, int depth, int entry = -1, int index = -1)
    {
        step();
        const Cbor::Head h = head();
        switch (h.major) {
        case Cbor::Unsigned:
        case Cbor::Negative: {
            qint64 n = 0;
            if (!Cbor::toInteger(h, n))
                fail(u"整数超出64位有符号整数的范围"_s);
            out.emplace_back(n);
            return;
        }
        case Cbor::Bytes:
            if (h.indefinite) {
                QByteArray all = entry >= 0 && index >= 0 ? topLevelChunkedBytes(index) : chunkedBytes();
                emplaced<QByteArray>(out) = std::move(all);
            } else if (entry >= 0 && !m_refill && h.arg >= quint64(LargeBytes)) {
                defer(entry, index, h.arg);
                emplaced<QByteArray>(out);
            } else {
                spend(h.arg);
                emplaced<QByteArray>(out) = string(h).toByteArray();
            }
            return;
        case Cbor::Text:
            if (h.indefinite) {
                QString all = chunkedText();
                emplaced<QString>(out) = std::move(all);
                return;
            }
            spend(2 * h.arg);
            return textValue(out, string(h), entry, index);
        case Cbor::Array: {
            if (depth >= MaxDepth)
                fail(u"数组嵌套超过%1层"_s.arg(MaxDepth));
            QVariantList &list = newList(out, h);
            for (quint64 i = 0; h.indefinite ? !atBreak() : i < h.arg; ++i)
                value(paid(list, h), depth + 1);
            return;
        }
        case Cbor::Map:
            fail(u"映射不是有效的值"_s);
        case Cbor::Tag:
            fail(u"带标记的数据项不是有效的值"_s);
        case Cbor::Simple:
            break;
        }
        out.emplace_back(simple(h));
    }

    QVariant simple(const Cbor::Head &h)
    {
        switch (Cbor::simpleKind(h)) {
        case Cbor::SimpleKind::Break:
            invalid(u"不定长数据项之外出现了结束标记"_s);
        case Cbor::SimpleKind::False:
            return false;
        case Cbor::SimpleKind::True:
            return true;
        case Cbor::SimpleKind::Null:
            return QVariant();
        case Cbor::SimpleKind::Real:
            return Cbor::toReal(h);
        case Cbor::SimpleKind::Undefined:
        case Cbor::SimpleKind::Other:
            break;
        }
        fail(u"不支持的简单值%1"_s.arg(h.arg));
    }

    // A text, sharing a likely one where the message repeats it (entry >= 0).
    template<typename Out>
    void textValue(Out &out, QByteArrayView utf8, int entry, int index) const
    {
        if (!Cbor::isAscii(utf8.data(), utf8.size())) {
            emplaced<QString>(out) = Cbor::toText(utf8);
            return;
        }
        const QLatin1StringView ascii(utf8);
        const QString *same = entry >= 0 && m_fields ? m_fields->likely(entry, index) : nullptr;
        if (same && *same == ascii)
            out.emplace_back(*same);
        else
            out.emplace_back(ascii);
    }

    // The chunks of an indefinite-length string whose head was just read, each checked and
    // handed to take(QByteArrayView) while it is still in the buffer.
    template<typename Take>
    void chunks(Cbor::Major major, Take take)
    {
        for (;;) {
            Cbor::Head chunk;
            bool end = false;
            const Cbor::Error e = Cbor::readChunkHead(data(), size(), m_pos, major, chunk, end);
            if (e == Cbor::Error::EndsEarly && more())
                continue;
            if (e != Cbor::Error::None)
                refuse(e);
            if (end)
                return;
            if (chunk.arg > Cbor::MaxPiece)
                fail(u"分段长%1字节，超过%2字节的上限"_s.arg(chunk.arg).arg(Cbor::MaxPiece));
            take(string(chunk));
        }
    }

    QByteArray chunkedBytes()
    {
        QByteArray all;
        chunks(Cbor::Bytes, [&](QByteArrayView piece) {
            spend(quint64(piece.size()));
            all.append(piece);
        });
        return all;
    }

    // A streamed byte string in the arguments: its pieces go to the sink when there is one;
    // held, it may not grow past the limit.
    QByteArray topLevelChunkedBytes(int index)
    {
        if (!m_sinkHere)
            return chunkedBytes();
        if (m_sunk >= 0)
            fail(u"流式字节串多于一个"_s);
        m_sunk = index;
        chunks(Cbor::Bytes, [&](QByteArrayView piece) {
            m_envelope -= piece.size();
            m_sink->piece(piece);
        });
        return QByteArray();
    }

    QString chunkedText()
    {
        QString all;
        chunks(Cbor::Text, [&](QByteArrayView piece) {
            spend(2 * quint64(piece.size()));
            all += Cbor::toText(piece);
        });
        return all;
    }

    // A key longer than any known one is refused unread; it is kept in buffer.
    std::string_view readKey(char (&buffer)[MaxKeyLength])
    {
        const Cbor::Head h = head();
        qsizetype size = 0;
        const auto add = [&](QByteArrayView piece) {
            if (piece.size() > MaxKeyLength - size)
                fail(u"意外的键"_s);
            std::memcpy(buffer + size, piece.data(), size_t(piece.size()));
            size += piece.size();
        };
        if (h.indefinite) {
            chunks(Cbor::Text, add);
        } else {
            if (h.arg > quint64(MaxKeyLength))
                fail(u"意外的键"_s);
            add(string(h));
        }
        return std::string_view(buffer, size_t(size));
    }

    void defer(int entry, int index, quint64 length)
    {
        if (length > quint64(remaining()))
            fail(u"字节串比消息还长"_s);
        m_deferred.append({entry, index, m_pos, qsizetype(length)});
        m_pos += qsizetype(length);
    }

    void resolveDeferred(Fields &fields)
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
                place(fields, m_deferred[i], m_body.mid(m_deferred[i].offset, m_deferred[i].length));
        }
        const Deferred &d = m_deferred[largest];
        char *data = m_body.data();
        memmove(data, data + d.offset, size_t(d.length));
        m_body.truncate(d.length);
        place(fields, d, std::move(m_body));
    }

    static void place(Fields &fields, const Deferred &d, QByteArray &&bytes)
    {
        QVariant &value = fields.value(d.entry);
        if (d.index < 0) {
            value = std::move(bytes);
            return;
        }
        // Taking the list out keeps it unshared, so setting the element copies no bytes.
        QVariantList list = std::exchange(value, QVariant()).toList();
        list[d.index] = std::move(bytes);
        value = std::move(list);
    }

    QByteArray m_body;
    qsizetype m_pos = 0;
    Refill *m_refill;
    PieceSink *m_sink;
    bool m_sinkHere = false; // the value being read is the arguments, whose pieces may be sunk
    const Fields *m_fields = nullptr; // where the values go, with the likely texts
    int m_sunk = -1;
    qint64 m_envelope = m_body.size(); // bytes received that were not sunk
    QVarLengthArray<Deferred, 2> m_deferred;
    QDeadlineTimer m_deadline;
    qint64 m_spent = 0; // what the values built so far cost
    int m_steps = 0;
};

} // namespace

Request decodeRequest(QByteArray &&body, QDeadlineTimer deadline, const QString *lastMethod)
{
    enum { Op, Server, Guid, Method, Args };
    static const QString callOp = u"call"_s;
    Fields fields{requestKeys};
    fields.likelyText[Op] = &callOp;
    fields.likelyText[Method] = lastMethod;
    Decoder(std::move(body), deadline).read(fields);
    Request request;
    if (!fields.has(Op))
        fail(u"缺少键“op”"_s);
    const QString op = fields.text(Op);
    if (op == u"create") {
        fields.expect(1u << Op | 1u << Server | 1u << Guid);
        request.kind = Request::Create;
        request.serverName = fields.text(Server);
        request.guid = fields.text(Guid);
    } else if (op == u"call") {
        fields.expect(1u << Op | 1u << Method | 1u << Args);
        request.kind = Request::Call;
        request.method = fields.text(Method);
        request.args = fields.array(Args);
    } else {
        fail(u"未知的操作“%1”"_s.arg(op));
    }
    return request;
}

namespace {

enum ReplyKey { Error, OkKey, ResultKey, ArgsKey };

Reply replyOf(Fields &fields, int sunk)
{
    Reply reply;
    reply.sunk = sunk;
    if (fields.has(Error)) {
        fields.expect(1u << Error);
        reply.kind = Reply::Error;
        reply.error = fields.text(Error);
    } else if (fields.has(OkKey)) {
        fields.expect(1u << OkKey);
        const QVariant ok = fields.take(OkKey);
        if (ok.typeId() != QMetaType::Bool || !ok.toBool())
            fail(u"“ok”不为真"_s);
        reply.kind = Reply::Ok;
    } else {
        fields.expect(1u << ResultKey | 1u << ArgsKey);
        reply.kind = Reply::Result;
        reply.result = fields.take(ResultKey);
        reply.args = fields.array(ArgsKey);
    }
    return reply;
}

} // namespace

Reply decodeReply(QByteArray &&body, QDeadlineTimer deadline, const QVariantList *sent)
{
    Fields fields{replyKeys};
    fields.likelyElements[ArgsKey] = sent;
    Decoder(std::move(body), deadline).read(fields);
    return replyOf(fields, -1);
}

Reply decodeStreamedReply(QByteArray &&begun, Refill &refill, PieceSink *sink, QDeadlineTimer deadline,
                          const QVariantList *sent)
{
    Fields fields{replyKeys};
    fields.likelyElements[ArgsKey] = sent;
    Decoder decoder(std::move(begun), deadline, &refill, sink);
    decoder.read(fields);
    return replyOf(fields, decoder.sunk());
}

} // namespace Wire
