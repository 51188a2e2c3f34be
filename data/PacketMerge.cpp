#include "data/PacketMerge.h"

#include "data/DataPacket.h"
#include "platform/Errors.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr uchar breakByte = 0xFF;
constexpr int maxDepth = 64;

// A bounds-checked walk over CBOR items.
class Walker {
public:
    Walker(QByteArrayView bytes, const QString &context)
        : m_bytes(bytes)
        , m_context(context)
    {
    }

    [[noreturn]] void fail(const QString &why, qsizetype at) const
    {
        throw EFileError(u"%1：%2（字节 %3）"_s.arg(m_context, why).arg(at));
    }

    uchar byteAt(qsizetype pos) const
    {
        if (pos >= m_bytes.size())
            fail(u"数据不完整"_s, pos);
        return uchar(m_bytes[pos]);
    }

    // The head at pos: major type, argument (count or length), and whether it is indefinite.
    qsizetype head(qsizetype pos, int &major, quint64 &argument, bool &indefinite) const
    {
        const uchar first = byteAt(pos);
        major = first >> 5;
        const int info = first & 0x1F;
        indefinite = info == 31;
        argument = 0;
        if (info < 24) {
            argument = quint64(info);
            return pos + 1;
        }
        if (indefinite) {
            if (major < 2 || major == 6 || major == 7)
                fail(u"不定长度用错了地方"_s, pos);
            return pos + 1;
        }
        if (info > 27)
            fail(u"无效的长度"_s, pos);
        const int size = 1 << (info - 24);
        for (int i = 1; i <= size; ++i)
            argument = (argument << 8) | byteAt(pos + i);
        return pos + 1 + size;
    }

    // Past the item at pos.
    qsizetype skip(qsizetype pos, int depth = 0) const
    {
        if (depth > maxDepth)
            fail(u"嵌套太深"_s, pos);
        int major = 0;
        quint64 argument = 0;
        bool indefinite = false;
        qsizetype next = head(pos, major, argument, indefinite);
        const auto untilBreak = [&] {
            while (byteAt(next) != breakByte)
                next = skip(next, depth + 1);
            return next + 1;
        };
        switch (major) {
        case 0:
        case 1:
        case 7:
            return next;
        case 2:
        case 3:
            if (indefinite)
                return untilBreak();
            if (argument > quint64(m_bytes.size() - next))
                fail(u"数据不完整"_s, pos);
            return next + qsizetype(argument);
        case 6:
            return skip(next, depth + 1);
        default: { // 4 arrays, 5 maps
            const quint64 items = major == 5 ? argument * 2 : argument;
            if (indefinite)
                return untilBreak();
            if (items > quint64(m_bytes.size() - next))
                fail(u"数据不完整"_s, pos);
            for (quint64 i = 0; i < items; ++i)
                next = skip(next, depth + 1);
            return next;
        }
        }
    }

    // The bytes of the text string at pos, or an empty view for any other item.
    std::string_view text(qsizetype pos) const
    {
        int major = 0;
        quint64 length = 0;
        bool indefinite = false;
        const qsizetype start = head(pos, major, length, indefinite);
        if (major != 3 || indefinite || length > quint64(m_bytes.size() - start))
            return {};
        return std::string_view(m_bytes.data() + start, size_t(length));
    }

    QByteArrayView bytes() const { return m_bytes; }

private:
    QByteArrayView m_bytes;
    QString m_context;
};

// One row's key (a view into the packet) and where the row ends, from its start.
qsizetype rowKey(const Walker &walk, qsizetype pos, qsizetype width, int keyField,
                 std::string_view &key)
{
    int major = 0;
    quint64 count = 0;
    bool indefinite = false;
    qsizetype next = walk.head(pos, major, count, indefinite);
    if (major != 4 || indefinite || count != quint64(width))
        walk.fail(u"记录的字段数不对"_s, pos);
    for (qsizetype i = 0; i < width; ++i) {
        if (i == keyField)
            key = walk.text(next);
        next = walk.skip(next);
    }
    return next;
}

} // namespace

namespace {

// The packet's fields and where its rows begin; count is -1 for rows of unknown count.
PacketMerge::Layout readHead(const Walker &walk, qint64 &count)
{
    const QByteArrayView packet = walk.bytes();
    int major = 0;
    quint64 items = 0;
    bool indefinite = false;
    qsizetype pos = walk.head(0, major, items, indefinite);
    if (major != 5 || indefinite || items != 2 || walk.text(pos) != "fields")
        walk.fail(u"不是数据包"_s, 0);
    pos = walk.skip(walk.skip(pos)); // the key and the fields
    if (walk.text(pos) != "rows")
        walk.fail(u"不是数据包"_s, pos);
    pos = walk.skip(pos);
    PacketMerge::Layout layout;
    // The fields read by the packet code itself, from the head with no rows.
    QByteArray head = packet.first(pos).toByteArray();
    head.append(char(0x80));
    layout.fields = DataPacket::decodeFields(head);
    layout.rowsStart = walk.head(pos, major, items, indefinite);
    if (major != 4 || (!indefinite && items > quint64(packet.size())))
        walk.fail(u"不是数据包"_s, pos);
    count = indefinite ? -1 : qint64(items);
    return layout;
}

// Calls row(start, end) for each row in turn (it returns the row's end), then checks that
// the packet ends with its rows; returns where they end.
template <typename RowFunction>
qsizetype walkRows(const Walker &walk, const PacketMerge::Layout &layout, qint64 count,
                   RowFunction row)
{
    qsizetype pos = layout.rowsStart;
    if (count < 0) {
        while (walk.byteAt(pos) != breakByte)
            pos = row(pos);
    } else {
        for (qint64 i = 0; i < count; ++i)
            pos = row(pos);
    }
    const qsizetype end = count < 0 ? pos + 1 : pos;
    if (end != walk.bytes().size())
        walk.fail(u"数据包后面还有多余的数据"_s, end);
    return pos;
}

} // namespace

PacketMerge::Layout PacketMerge::layout(QByteArrayView packet, const QString &context)
{
    const Walker walk(packet, context);
    qint64 count = 0;
    Layout layout = readHead(walk, count);
    layout.rowsEnd = walkRows(walk, layout, count, [&](qsizetype pos) { return walk.skip(pos); });
    return layout;
}

FieldDefs PacketMerge::fields(QByteArrayView packet, const QString &context)
{
    qint64 count = 0;
    return readHead(Walker(packet, context), count).fields;
}

void PacketMerge::merge(QByteArrayView base, QByteArrayView changes, int keyField,
                        const QSet<QByteArray> &changedKeys,
                        const std::function<void(QByteArrayView)> &out)
{
    const Walker oldRows(base, u"本地缓存文件已损坏"_s);
    qint64 oldCount = 0;
    const Layout old = readHead(oldRows, oldCount);
    const Layout fresh = layout(changes, u"应答的数据包"_s);
    if (old.fields != fresh.fields)
        throw EFileError(u"本地缓存文件的字段与服务器的不同"_s);
    const qsizetype width = old.fields.size();
    if (keyField < 0 || keyField >= width)
        throw EFileError(u"本地缓存文件没有关键字段"_s);

    // Looked up once per row of the file: views, so that no row costs a copy of its key.
    std::unordered_set<std::string_view> changed;
    for (const QByteArray &key : changedKeys)
        changed.emplace(key.constData(), size_t(key.size()));
    // The changed rows by key, in the order the server sent them.
    const Walker newRows(changes, u"应答的数据包"_s);
    std::unordered_map<std::string_view, QByteArrayView> replacement;
    std::vector<std::string_view> order;
    for (qsizetype pos = fresh.rowsStart; pos < fresh.rowsEnd;) {
        std::string_view key;
        const qsizetype end = rowKey(newRows, pos, width, keyField, key);
        if (replacement.insert_or_assign(key, changes.sliced(pos, end - pos)).second)
            order.push_back(key);
        changed.insert(key);
        pos = end;
    }

    out(DataPacket::packetHead(old.fields));
    qsizetype run = old.rowsStart; // unchanged rows not yet written
    const qsizetype rowsEnd = walkRows(oldRows, old, oldCount, [&](qsizetype pos) {
        std::string_view key;
        const qsizetype end = rowKey(oldRows, pos, width, keyField, key);
        if (changed.count(key) == 0)
            return end;
        if (pos > run)
            out(base.sliced(run, pos - run));
        if (const auto row = replacement.find(key); row != replacement.end()) {
            out(row->second);
            replacement.erase(row); // a key held twice keeps one row
        }
        run = end;
        return end;
    });
    if (rowsEnd > run)
        out(base.sliced(run, rowsEnd - run));
    for (const std::string_view key : order)
        if (const auto row = replacement.find(key); row != replacement.end())
            out(row->second);
    out(QByteArrayView("\xFF", 1));
}
