/*
 * Builds CBOR items as plain byte arrays that are joined by concatenation. Builders with a length,
 * count or tag get their first bytes from head(), and containers take items that are already
 * encoded, so calls nest from the inside out. Nothing is checked, which lets a caller put a wrong
 * length or a stray byte anywhere to make a broken item.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QtEndian>

// A tiny CBOR encoder of its own, written from RFC 8949, so the reader is checked against the
// documented format rather than against our writer.
namespace cbor {

// The major type goes in the top three bits, followed by the shortest form that holds v: head(0,
// 23) is the single byte 17, head(0, 500) is 19 01 F4. The zeros are appended first so that
// qToBigEndian has room to write.
inline QByteArray head(int major, quint64 v)
{
    const char m = char(major << 5);
    QByteArray b;
    if (v < 24) {
        b.append(char(m | char(v)));
    } else if (v <= 0xFF) {
        b.append(char(m | 24)).append(char(v));
    } else if (v <= 0xFFFF) {
        b.append(char(m | 25)).append(QByteArray(2, '\0'));
        qToBigEndian(quint16(v), b.data() + 1);
    } else if (v <= 0xFFFFFFFFu) {
        b.append(char(m | 26)).append(QByteArray(4, '\0'));
        qToBigEndian(quint32(v), b.data() + 1);
    } else {
        b.append(char(m | 27)).append(QByteArray(8, '\0'));
        qToBigEndian(v, b.data() + 1);
    }
    return b;
}

inline QByteArray unum(quint64 v) { return head(0, v); }
inline QByteArray neg(quint64 minusOneMinus) { return head(1, minusOneMinus); } // -1 - n
inline QByteArray bytes(const QByteArray &b) { return head(2, quint64(b.size())) + b; }
inline QByteArray text(const QByteArray &utf8) { return head(3, quint64(utf8.size())) + utf8; }
inline QByteArray tag(quint64 t, const QByteArray &item) { return head(6, t) + item; }
inline QByteArray null() { return QByteArray(1, char(0xF6)); }
inline QByteArray boolean(bool b) { return QByteArray(1, char(b ? 0xF5 : 0xF4)); }
inline QByteArray float64(double d)
{
    QByteArray b(9, char(0xFB));
    qToBigEndian(d, b.data() + 1);
    return b;
}

inline QByteArray array(const QList<QByteArray> &items)
{
    QByteArray b = head(4, quint64(items.size()));
    for (const QByteArray &item : items)
        b += item;
    return b;
}

// The indefinite-length form: 9F items FF.
inline QByteArray openArray(const QList<QByteArray> &items)
{
    QByteArray b(1, char(0x9F));
    for (const QByteArray &item : items)
        b += item;
    return b + char(0xFF);
}

inline QByteArray map(const QList<QPair<QByteArray, QByteArray>> &entries)
{
    QByteArray b = head(5, quint64(entries.size()));
    for (const auto &[key, value] : entries)
        b += key + value;
    return b;
}

inline QByteArray field(const QByteArray &name, const QByteArray &type, quint64 size = 0)
{
    return map({{text("name"), text(name)}, {text("type"), text(type)}, {text("size"), unum(size)}});
}

// rows is one encoded item, not a list, so a caller can pass a definite array, an open one or
// something that is no array at all.
inline QByteArray packet(const QList<QByteArray> &fields, const QByteArray &rows)
{
    return map({{text("fields"), array(fields)}, {text("rows"), rows}});
}

inline const QByteArray fileMark = QByteArray::fromHex("d9d9f7");

} // namespace cbor
