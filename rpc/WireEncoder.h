#pragma once

#include "platform/Cbor.h"
#include "platform/CborWriter.h"
#include "rpc/Wire.h"
#include "rpc/WireFail.h"

#include <QVariant>
#include <QtEndian>

#include <limits>
#include <string_view>
#include <utility>

namespace Wire {

using namespace Qt::StringLiterals;

// Writes CBOR by hand (CborWriter), and can leave a large byte string out of the envelope
// and hand it over as a shared segment.
class Encoder final {
public:
    // A part of a streamed message after its first one has no length field.
    enum Part { Whole, Continued };
    explicit Encoder(Part part = Whole)
    {
        if (part == Whole)
            m_current.advance(HeaderSize); // one allocation for a small message
    }

    void byte(uchar b) { m_current.put(b); }
    void head(quint8 major, quint64 value) { m_current.head(Cbor::Major(major), value); }

    // Keys and other fixed ASCII texts, without a detour through QString.
    void ascii(std::string_view s) { m_current.string(Cbor::Text, s.data(), qsizetype(s.size())); }

    void text(const QString &s)
    {
        if (m_current.asciiText(s))
            return;
        const QByteArray utf8 = s.toUtf8();
        m_current.string(Cbor::Text, utf8.constData(), utf8.size());
    }

    void bytes(const QByteArray &b)
    {
        if (b.size() < LargeBytes)
            return m_current.string(Cbor::Bytes, b.constData(), b.size());
        head(2, quint64(b.size()));
        seal();
        m_segments.append(b);
    }

    void integer(qint64 n) { m_current.integer(n); }

    void value(const QVariant &v, int depth)
    {
        // The common types are read in place: QVariant's conversions cost more than the rest.
        const void *data = v.constData();
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            return byte(Cbor::nullByte);
        case QMetaType::Bool:
            return byte(*static_cast<const bool *>(data) ? Cbor::trueByte : Cbor::falseByte);
        case QMetaType::Int:
            return integer(*static_cast<const int *>(data));
        case QMetaType::LongLong:
            return integer(*static_cast<const qlonglong *>(data));
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::UInt:
        case QMetaType::Long:
            return integer(v.toLongLong());
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            if (v.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                fail(u"整数%1超出64位有符号整数的范围"_s.arg(v.toULongLong()));
            return integer(v.toLongLong());
        case QMetaType::Float:
        case QMetaType::Double:
            return m_current.real(v.toDouble());
        case QMetaType::QString:
            return text(*static_cast<const QString *>(data));
        case QMetaType::QByteArray:
            return bytes(*static_cast<const QByteArray *>(data));
        case QMetaType::QVariantList:
            return list(*static_cast<const QVariantList *>(data), depth);
        case QMetaType::QStringList:
            return list(v.toList(), depth);
        default:
            fail(u"无法发送类型为%1的值"_s.arg(QString::fromLatin1(v.typeName())));
        }
    }

    void array(const QVariantList &items)
    {
        head(4, quint64(items.size()));
        for (const QVariant &item : items)
            value(item, 1);
    }

    Segments finish()
    {
        seal();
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
        seal();
        qToBigEndian(StreamedMark, m_segments.first().data());
        return take();
    }

    // What was written since the last take (the parts of a streamed message).
    Segments take()
    {
        seal();
        return std::exchange(m_segments, Segments());
    }

private:
    void list(const QVariantList &items, int depth)
    {
        if (depth >= MaxDepth)
            fail(u"数组嵌套超过%1层"_s.arg(MaxDepth));
        head(4, quint64(items.size()));
        for (const QVariant &item : items)
            value(item, depth + 1);
    }

    // Ends the current segment (nothing when it is empty).
    void seal()
    {
        if (m_current.size() > 0)
            m_segments.append(m_current.take());
    }

    Segments m_segments;
    CborWriter m_current;
};

} // namespace Wire
