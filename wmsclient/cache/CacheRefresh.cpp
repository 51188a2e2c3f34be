#include "wmsclient/cache/CacheRefresh.h"

#include "data/DataPacket.h"
#include "data/PacketMerge.h"
#include "platform/Errors.h"
#include "platform/StringRules.h"
#include "wmsclient/cache/CacheSource.h"
#include "wmsclient/cache/CacheVersion.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <optional>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

// How long the version of a table nobody changed is kept before it is moved on.
constexpr qint64 versionKeptSeconds = 3600;

// The self-described CBOR tag that opens every packet file.
constexpr QByteArrayView fileMark("\xD9\xD9\xF7", 3);

CacheRefreshed copied(CacheSource &source, const ChangeState &state, const QString &folder,
                      const QString &table)
{
    // Without tracking, a version kept from before would claim changes nobody recorded.
    CacheVersion::remove(folder, table);
    CopyCacheTable(source, folder, table);
    if (state.tracked)
        CacheVersion::write(folder, table, {state.dbId, state.version});
    return CacheRefreshed::Copied;
}

// The field of the file that the server names as key, or -1.
int keyField(const FieldDefs &fields, const QString &keyColumn)
{
    static const QRegularExpression plainName(u"^[A-Za-z_][A-Za-z0-9_]*$"_s);
    if (!plainName.match(keyColumn).hasMatch())
        return -1;
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(keyColumn, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

} // namespace

void (*CacheMergeMidway)() = nullptr;

namespace {
QMutex &cacheFiles()
{
    static QMutex mutex;
    return mutex;
}
} // namespace

CacheWriteLock::CacheWriteLock()
{
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        cacheFiles().lock();
        return;
    }
    while (!cacheFiles().tryLock(10))
        QCoreApplication::processEvents();
}

CacheWriteLock::~CacheWriteLock() { cacheFiles().unlock(); }

void CopyCacheTable(CacheSource &source, const QString &folder, const QString &table)
{
    PacketFile::Writer file(folder + table + u".dat"_s);
    // The names come from the fixed table list, never from outside input.
    source.selectTo(file, u"Select * from "_s + table);
    file.commit();
}

ChangeState ChangeState::read(CacheSource &source)
{
    ChangeState state;
    QByteArray packet;
    try {
        packet = source.select(u"Select s.DbId, s.Version, s.Horizon, t.TableName, t.KeyColumn "
                               "from WMS_ChangeState s, WMS_ChangeTables t"_s);
    } catch (const Exception &) {
        // A server without tracking answers a failed select; its caches are copied whole.
        return state;
    }
    const DecodedPacket rows = DataPacket::decode(packet);
    for (const Row &row : rows.rows) {
        state.dbId = row.value(0).toString();
        state.version = row.value(1).toLongLong();
        state.horizon = row.value(2).toLongLong();
        state.keyColumns.insert(row.value(3).toString().toLower(), row.value(4).toString());
    }
    state.tracked = !state.dbId.isEmpty() && !rows.rows.isEmpty();
    return state;
}

CacheRefreshed RefreshCacheTable(CacheSource &source, const ChangeState &state,
                                 const QString &folder, const QString &table)
{
    const QString lower = table.toLower();
    const CacheVersion held = CacheVersion::read(folder, table);
    QFile file(folder + table + u".dat"_s);
    if (!state.tracked || !state.keyColumns.contains(lower) || !held.held() ||
        held.dbId != state.dbId || held.version < state.horizon ||
        held.version > state.version || !file.open(QIODevice::ReadOnly))
        return copied(source, state, folder, table);
    const uchar *mapped = file.size() > fileMark.size() ? file.map(0, file.size()) : nullptr;
    if (!mapped || !QByteArrayView(mapped, fileMark.size()).startsWith(fileMark))
        return copied(source, state, folder, table);
    const QByteArrayView base(reinterpret_cast<const char *>(mapped) + fileMark.size(),
                              file.size() - fileMark.size());

    // First the keys changed since the version held, then their rows: the rows are at least
    // as new as the keys, so none is missed. The changed table name is a literal from the
    // fixed list; the version a number.
    const QString since = u"TableName = %1 and Version > %2"_s.arg(QuotedStr(lower)).arg(held.version);
    const DecodedPacket changes = DataPacket::decode(
        source.select(u"Select RowKey, Version from WMS_RowChange where "_s + since));
    QSet<QByteArray> keys;
    qint64 reached = state.version;
    for (const Row &row : changes.rows) {
        keys.insert(row.value(0).toString().toUtf8());
        reached = qMax(reached, row.value(1).toLongLong());
    }

    // The head only: the rows are walked once, by the merge, which fails on a damaged file.
    FieldDefs fields;
    try {
        fields = PacketMerge::fields(base, u"本地缓存文件已损坏"_s);
    } catch (const EFileError &) {
        return copied(source, state, folder, table);
    }
    const QString keyColumn = state.keyColumns.value(lower);
    const int key = keyField(fields, keyColumn);
    // A table without a key, or a change of a row without one: the whole table.
    if ((!keys.isEmpty() && (key < 0 || keys.contains(QByteArray()))) ||
        (!keyColumn.isEmpty() && key < 0))
        return copied(source, state, folder, table);
    // Asked even without changes: its fields tell whether the table's columns changed.
    const QString rows =
        key < 0 ? u"Select * from %1 where 1 = 0"_s.arg(table)
                : u"Select * from %1 where %2 in (select RowKey from WMS_RowChange where %3)"_s.arg(
                      table, fields[key].name, since);
    const QByteArray fresh = source.select(rows);
    const PacketMerge::Layout freshLayout = PacketMerge::layout(fresh, u"应答的数据包"_s);
    if (freshLayout.fields != fields)
        return copied(source, state, folder, table);
    if (keys.isEmpty() && freshLayout.rowsStart == freshLayout.rowsEnd) {
        // The version held stays right for a table nobody changed; it is moved on now and
        // then only, so that it keeps ahead of the horizon without a write at every refresh.
        if (CacheVersion::age(folder, table) > versionKeptSeconds)
            CacheVersion::write(folder, table, {state.dbId, reached});
        return CacheRefreshed::Unchanged;
    }

    std::optional<PacketFile::Writer> merged(std::in_place, file.fileName());
    try {
        PacketMerge::merge(base, fresh, key, keys, [&](QByteArrayView bytes) {
            merged->append(bytes);
            if (CacheMergeMidway)
                std::exchange(CacheMergeMidway, nullptr)();
        });
    } catch (const EFileError &) {
        // A damaged file is copied whole; a file that cannot be written fails that copy too.
        merged.reset();
        file.unmap(const_cast<uchar *>(mapped));
        return copied(source, state, folder, table);
    }
    file.unmap(const_cast<uchar *>(mapped));
    file.close();
    merged->commit();
    CacheVersion::write(folder, table, {state.dbId, reached});
    return CacheRefreshed::Merged;
}
