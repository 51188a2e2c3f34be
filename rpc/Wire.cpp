#include "rpc/Wire.h"

#include "platform/Errors.h"
#include "platform/Cbor.h"

#include <QVarLengthArray>
#include <algorithm>
#include <QtEndian>
#include <bit>
#include <cmath>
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
    // A part of a streamed message after its first one has no length field.
    enum Part { Whole, Continued };
    explicit Encoder(Part part = Whole)
    {
        m_current.reserve(256); // one allocation for a small message, its length field included
        m_current.resize(part == Whole ? HeaderSize : 0);
    }

    void byte(uchar b) { m_current.append(char(b)); }

    void head(quint8 major, quint64 value)
    {
        char buffer[9];
        m_current.append(buffer, Cbor::writeHead(buffer, Cbor::Major(major), value));
    }

    // Keys and other fixed ASCII texts, without a detour through QString.
    void ascii(std::string_view s)
    {
        head(3, s.size());
        m_current.append(s.data(), qsizetype(s.size()));
    }

    void text(const QString &s)
    {
        // Most texts are ASCII: written as they are, without an intermediate buffer.
        const QChar *units = s.constData();
        const qsizetype size = s.size();
        bool ascii = true;
        for (qsizetype i = 0; i < size && ascii; ++i)
            ascii = units[i].unicode() < 0x80;
        if (ascii) {
            head(3, quint64(size));
            const qsizetype at = m_current.size();
            m_current.resize(at + size);
            char *out = m_current.data() + at;
            for (qsizetype i = 0; i < size; ++i)
                out[i] = char(units[i].unicode());
            return;
        }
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
                fail(u"整数%1超出64位有符号整数的范围"_s.arg(v.toULongLong()));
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
                fail(u"数组嵌套超过%1层"_s.arg(MaxDepth));
            const QVariantList list = v.toList();
            head(4, quint64(list.size()));
            for (const QVariant &item : list)
                value(item, depth + 1);
            return;
        }
        default:
            fail(u"无法发送类型为%1的值"_s.arg(QString::fromLatin1(v.typeName())));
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
            fail(u"消息长%1字节，超过%2字节的上限"_s.arg(total).arg(MaxFrameSize));
        qToBigEndian(quint32(total), m_segments.first().data());
        return std::move(m_segments);
    }

    // The first part of a streamed message: the mark in place of a length.
    Segments finishFirstStreamed()
    {
        QByteArray &front = m_segments.isEmpty() ? m_current : m_segments.first();
        qToBigEndian(StreamedMark, front.data());
        return take();
    }

    // What was written since the last take (the parts of a streamed message).
    Segments take()
    {
        if (!m_current.isEmpty())
            m_segments.append(std::exchange(m_current, QByteArray()));
        return std::exchange(m_segments, Segments());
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

// Keys are short ASCII: std::string keeps them without an allocation, and a valid message
// has at most three of them.
using Entry = std::pair<std::string, QVariant>;
constexpr qsizetype MaxKeyLength = 15;

QString keyText(std::string_view key)
{
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}
using Entries = QVarLengthArray<Entry, 4>;
// A streamed message is received in steps of at least this much.
constexpr qsizetype ReceiveRoom = 64 * 1024;

bool isAscii(const char *p, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (uchar(p[i]) >= 0x80)
            return false;
    }
    return true;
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

    // known: the keys that can belong to the message; reading stops at the first other one,
    // so a message of many keys costs no more than one of a few.
    Entries read(std::initializer_list<std::string_view> known)
    {
        const Cbor::Head top = head();
        if (top.major != Cbor::Map)
            fail(u"消息不是映射"_s);
        if (!top.indefinite && top.arg > known.size())
            fail(u"消息有%1个键，多于应有的个数"_s.arg(top.arg));
        Entries entries;
        for (quint64 i = 0; top.indefinite ? !atBreak() : i < top.arg; ++i) {
            if (quint8(peek()) >> 5 != Cbor::Text)
                fail(u"消息的键不是文本"_s);
            std::string key = readKey();
            if (std::find(known.begin(), known.end(), key) == known.end())
                fail(u"意外的键“%1”"_s.arg(keyText(key)));
            for (const Entry &e : std::as_const(entries)) {
                if (e.first == key)
                    fail(u"键“%1”出现两次"_s.arg(keyText(key)));
            }
            m_sinkHere = m_sink && key == "args";
            QVariant value = topValue(int(entries.size()));
            entries.append({std::move(key), std::move(value)});
        }
        if (m_refill) {
            m_refill->giveBack(QByteArrayView(m_body).sliced(m_pos));
        } else if (m_pos != m_body.size()) {
            fail(u"消息之后还有多余的字节"_s);
        }
        resolveDeferred(entries);
        return entries;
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
    // indefinite one, or of a message still arriving, as they come.
    QVariantList newList(const Cbor::Head &h)
    {
        checkCount(h.arg);
        QVariantList list;
        if (!h.indefinite && !m_refill) {
            spend(h.arg * sizeof(QVariant));
            list.reserve(qsizetype(h.arg));
        } else {
            list.reserve(qsizetype(qMin<quint64>(h.arg, 1024)));
        }
        return list;
    }
    void append(QVariantList &list, const Cbor::Head &h, QVariant &&v)
    {
        if (h.indefinite || m_refill)
            spend(sizeof(QVariant));
        list.append(std::move(v));
    }

    QVariant topValue(int entry)
    {
        if (quint8(peek()) >> 5 != Cbor::Array)
            return value(0, entry, -1);
        const Cbor::Head h = head();
        QVariantList list = newList(h);
        for (quint64 i = 0; h.indefinite ? !atBreak() : i < h.arg; ++i)
            append(list, h, value(1, entry, int(list.size())));
        return list;
    }

    // entry >= 0: the value may be deferred at that place.
    QVariant value(int depth, int entry = -1, int index = -1)
    {
        step();
        const Cbor::Head h = head();
        switch (h.major) {
        case Cbor::Unsigned:
            if (h.arg > quint64(std::numeric_limits<qint64>::max()))
                fail(u"整数超出64位有符号整数的范围"_s);
            return qint64(h.arg);
        case Cbor::Negative: // the value is -1 - n
            if (h.arg > quint64(std::numeric_limits<qint64>::max()))
                fail(u"整数超出64位有符号整数的范围"_s);
            return qint64(-qint64(h.arg) - 1);
        case Cbor::Bytes:
            if (h.indefinite)
                return entry >= 0 && index >= 0 ? topLevelChunkedBytes(index) : chunkedBytes();
            if (entry >= 0 && !m_refill && h.arg >= quint64(LargeBytes))
                return defer(entry, index, h.arg);
            spend(h.arg);
            return string(h).toByteArray();
        case Cbor::Text:
            if (h.indefinite)
                return chunkedText();
            spend(2 * h.arg);
            return text(string(h));
        case Cbor::Array: {
            if (depth >= MaxDepth)
                fail(u"数组嵌套超过%1层"_s.arg(MaxDepth));
            QVariantList list = newList(h);
            for (quint64 i = 0; h.indefinite ? !atBreak() : i < h.arg; ++i)
                append(list, h, value(depth + 1));
            return list;
        }
        case Cbor::Map:
            fail(u"映射不是有效的值"_s);
        case Cbor::Tag:
            fail(u"带标记的数据项不是有效的值"_s);
        case Cbor::Simple:
            break;
        }
        return simple(h);
    }

    QVariant simple(const Cbor::Head &h)
    {
        if (h.isBreak())
            invalid(u"不定长数据项之外出现了结束标记"_s);
        switch (h.first) {
        case Cbor::falseByte:
            return false;
        case Cbor::trueByte:
            return true;
        case Cbor::nullByte:
            return QVariant();
        case Cbor::halfByte:
            return half(quint16(h.arg));
        case Cbor::singleByte:
            return double(std::bit_cast<float>(quint32(h.arg)));
        case Cbor::doubleByte:
            return std::bit_cast<double>(h.arg);
        default:
            fail(u"不支持的简单值%1"_s.arg(h.arg));
        }
    }

    static double half(quint16 bits)
    {
        const int exponent = (bits >> 10) & 0x1f;
        const int mantissa = bits & 0x3ff;
        double magnitude = 0;
        if (exponent == 0)
            magnitude = std::ldexp(mantissa, -24);
        else if (exponent != 31)
            magnitude = std::ldexp(mantissa + 1024, exponent - 25);
        else
            magnitude = mantissa == 0 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
        return bits & 0x8000 ? -magnitude : magnitude;
    }

    // Checked UTF-8, or checked ASCII.
    static QString text(QByteArrayView utf8)
    {
        if (isAscii(utf8.data(), utf8.size()))
            return QString::fromLatin1(utf8);
        return QString::fromUtf8(utf8);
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
            all += text(piece);
        });
        return all;
    }

    // A key longer than any known one is refused unread.
    std::string readKey()
    {
        const Cbor::Head h = head();
        std::string key;
        const auto add = [&key](QByteArrayView piece) {
            if (piece.size() > MaxKeyLength - qsizetype(key.size()))
                fail(u"意外的键"_s);
            key.append(piece.data(), size_t(piece.size()));
        };
        if (h.indefinite) {
            chunks(Cbor::Text, add);
        } else {
            if (h.arg > quint64(MaxKeyLength))
                fail(u"意外的键"_s);
            add(string(h));
        }
        return key;
    }

    QVariant defer(int entry, int index, quint64 length)
    {
        if (length > quint64(remaining()))
            fail(u"字节串比消息还长"_s);
        m_deferred.append({entry, index, m_pos, qsizetype(length)});
        m_pos += qsizetype(length);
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
    qsizetype m_pos = 0;
    Refill *m_refill;
    PieceSink *m_sink;
    bool m_sinkHere = false; // the value being read is the arguments, whose pieces may be sunk
    int m_sunk = -1;
    qint64 m_envelope = m_body.size(); // bytes received that were not sunk
    QVarLengthArray<Deferred, 2> m_deferred;
    QDeadlineTimer m_deadline;
    qint64 m_spent = 0; // what the values built so far cost
    int m_steps = 0;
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
                fail(u"意外的键“%1”"_s.arg(keyText(e.first)));
        }
        for (std::string_view key : keys) {
            if (!hasKey(key))
                fail(u"缺少键“%1”"_s.arg(keyText(key)));
        }
    }

    QVariant take(std::string_view key)
    {
        for (Entry &e : m_entries) {
            if (e.first == key)
                return std::move(e.second);
        }
        fail(u"缺少键“%1”"_s.arg(keyText(key)));
    }

    QString text(std::string_view key)
    {
        const QVariant v = take(key);
        if (v.typeId() != QMetaType::QString)
            fail(u"“%1”不是文本"_s.arg(keyText(key)));
        return v.toString();
    }

    QVariantList array(std::string_view key)
    {
        QVariant v = take(key);
        if (v.typeId() != QMetaType::QVariantList)
            fail(u"“%1”不是数组"_s.arg(keyText(key)));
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
        tail.append(last.take());
        return write(tail);
    } catch (...) {
        return false; // the stream cannot be ended in a way the peer would understand
    }
}

QByteArray joined(const Segments &segments)
{
    QByteArray all;
    for (const QByteArray &s : segments)
        all += s;
    return all;
}

Request decodeRequest(QByteArray &&body, QDeadlineTimer deadline)
{
    Shape shape(Decoder(std::move(body), deadline).read({"op", "server", "guid", "method", "args"}));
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
        fail(u"未知的操作“%1”"_s.arg(op));
    }
    return request;
}

namespace {

Reply replyOf(Entries &&entries, int sunk)
{
    Shape shape(std::move(entries));
    Reply reply;
    reply.sunk = sunk;
    if (shape.hasKey("error")) {
        shape.expectKeys({"error"});
        reply.kind = Reply::Error;
        reply.error = shape.text("error");
    } else if (shape.hasKey("ok")) {
        shape.expectKeys({"ok"});
        const QVariant ok = shape.take("ok");
        if (ok.typeId() != QMetaType::Bool || !ok.toBool())
            fail(u"“ok”不为真"_s);
        reply.kind = Reply::Ok;
    } else {
        shape.expectKeys({"result", "args"});
        reply.kind = Reply::Result;
        reply.result = shape.take("result");
        reply.args = shape.array("args");
    }
    return reply;
}

} // namespace

Reply decodeReply(QByteArray &&body, QDeadlineTimer deadline)
{
    return replyOf(Decoder(std::move(body), deadline).read({"error", "ok", "result", "args"}), -1);
}

Reply decodeStreamedReply(QByteArray &&begun, Refill &refill, PieceSink *sink, QDeadlineTimer deadline)
{
    Decoder decoder(std::move(begun), deadline, &refill, sink);
    Entries entries = decoder.read({"error", "ok", "result", "args"});
    return replyOf(std::move(entries), decoder.sunk());
}

} // namespace Wire
