#include "wmsclient/cache/CacheRefresh.h"

#include "data/ChangeFile.h"
#include "data/DataPacket.h"
#include "data/PacketMerge.h"
#include "platform/Errors.h"
#include "platform/StringRules.h"
#include "wmsclient/cache/CacheSource.h"
#include "wmsclient/cache/CacheVersion.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// How long the version of a table nobody changed is kept before it is moved on.
constexpr qint64 versionKeptSeconds = 3600;
// Changes are kept beside the file until they reach this share of it, then folded in: a few
// changed rows cost a small write, and the file is written whole only once in a while.
constexpr qint64 foldShare = 16;


CacheRefreshed copied(CacheSource &source, const ChangeState &state, const QString &folder,
                      const QString &table)
{
    // Without tracking, a version kept from before would claim changes nobody recorded.
    CacheVersion::remove(folder, table);
    CopyCacheTable(source, folder, table); // its changes kept beside go with the old file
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

// The cache file or its change file turned out damaged while it was merged: copied whole.
struct DamagedCache {};

// The changes kept so far with the rows of the keys changed since added.
PacketChanges addChanges(PacketChanges kept, const QByteArray &fresh, const QSet<QByteArray> &keys)
{
    QByteArray rows;
    try {
        PacketMerge::merge(kept.rows, fresh, kept.keyField, keys,
                           [&](QByteArrayView bytes) { rows.append(bytes); });
    } catch (const EFileError &) {
        throw DamagedCache();
    }
    kept.rows = std::move(rows);
    kept.keys.unite(keys);
    return kept;
}

// Writes the changes beside the file with the version they bring it to, or folds them into
// it once they reach their share of it: the file is then written whole, the change file goes,
// and the version goes to the .ver file. Raises EFileError when a file cannot be written.
void keepChanges(const QString &folder, const QString &table, QByteArrayView base,
                 const ChangeFile::Stamp &stamp, PacketChanges changes, const CacheVersion &reached)
{
    const QString path = folder + table + u".dat"_s;
    qint64 changedBytes = changes.rows.size();
    for (const QByteArray &key : std::as_const(changes.keys))
        changedBytes += key.size();
    if (changedBytes * foldShare < stamp.size) {
        changes.version = reached.text();
        ChangeFile::write(path, stamp, changes, std::exchange(CacheMergeMidway, nullptr));
        return;
    }
    PacketFile::Writer merged(path);
    try {
        PacketMerge::merge(base, changes.rows, changes.keyField, changes.keys,
                           [&](QByteArrayView bytes) {
                               merged.append(bytes);
                               if (CacheMergeMidway)
                                   std::exchange(CacheMergeMidway, nullptr)();
                           });
    } catch (const EFileError &) {
        // A damaged file is copied whole; a file that cannot be written fails that copy too.
        throw DamagedCache();
    }
    merged.commit();
    CacheVersion::write(folder, table, reached);
}

qint64 secondsSinceWritten(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return std::numeric_limits<qint64>::max();
    return info.lastModified().secsTo(QDateTime::currentDateTime());
}

} // namespace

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
    QFile file(folder + table + u".dat"_s);
    // The old file let go first: on a nearly full disk its room is what the copy needs.
    uchar *mapped = nullptr;
    const auto copyWhole = [&] {
        if (mapped)
            file.unmap(mapped);
        file.close();
        return copied(source, state, folder, table);
    };
    if (!state.tracked || !state.keyColumns.contains(lower) || !file.open(QIODevice::ReadOnly))
        return copyWhole();
    mapped = file.size() > PacketFile::mark.size() ? file.map(0, file.size()) : nullptr;
    if (!mapped || !QByteArrayView(mapped, PacketFile::mark.size()).startsWith(PacketFile::mark))
        return copyWhole();
    const QByteArrayView base(reinterpret_cast<const char *>(mapped) + PacketFile::mark.size(),
                              file.size() - PacketFile::mark.size());
    // The changes kept beside the file, and with them the version held. A change file that
    // belongs to another version of the file (a kill after a whole write, a copied folder)
    // leaves the version in doubt.
    const QString path = file.fileName();
    const ChangeFile::Stamp stamp = ChangeFile::stampOf(file.handle());
    std::optional<PacketChanges> kept;
    try {
        kept = ChangeFile::read(path, stamp);
    } catch (const EFileError &) {
        return copyWhole();
    }
    if (!kept && ChangeFile::exists(path))
        return copyWhole();
    const CacheVersion held = CacheVersion::held(kept ? &*kept : nullptr, folder, table);
    if (!held.held() || held.dbId != state.dbId || held.version < state.horizon ||
        held.version > state.version)
        return copyWhole();

    // First the keys changed since the version held, then their rows: the rows are at least
    // as new as the keys, so none is missed. The changed table name is a literal from the
    // fixed list; the version a number.
    const QString since = u"TableName = %1 and Version > %2"_s.arg(QuotedStr(lower)).arg(held.version);
    const DecodedPacket changes = DataPacket::decode(
        source.select(u"Select RowKey, Version from WMS_RowChange where "_s + since));
    QSet<QByteArray> keys;
    CacheVersion reached{state.dbId, state.version};
    for (const Row &row : changes.rows) {
        keys.insert(row.value(0).toString().toUtf8());
        reached.version = qMax(reached.version, row.value(1).toLongLong());
    }

    // The head only: the rows are walked once, by the merge, which fails on a damaged file.
    FieldDefs fields;
    try {
        fields = PacketMerge::fields(base, u"本地缓存文件已损坏"_s);
    } catch (const EFileError &) {
        return copyWhole();
    }
    const QString keyColumn = state.keyColumns.value(lower);
    const int key = keyField(fields, keyColumn);
    // A table without a key, or a change of a row without one: the whole table.
    if ((!keys.isEmpty() && (key < 0 || keys.contains(QByteArray()))) ||
        (!keyColumn.isEmpty() && key < 0) || (kept && kept->keyField != key))
        return copyWhole();
    // Asked even without changes: its fields tell whether the table's columns changed.
    const QString rows =
        key < 0 ? u"Select * from %1 where 1 = 0"_s.arg(table)
                : u"Select * from %1 where %2 in (select RowKey from WMS_RowChange where %3)"_s.arg(
                      table, fields[key].name, since);
    const QByteArray fresh = source.select(rows);
    const PacketMerge::Layout freshLayout = PacketMerge::layout(fresh, u"应答的数据包"_s);
    if (freshLayout.fields != fields)
        return copyWhole();
    if (keys.isEmpty() && freshLayout.rowsStart == freshLayout.rowsEnd) {
        // The version held stays right for a table nobody changed; it is moved on now and
        // then only, so that it keeps ahead of the horizon without a write at every refresh.
        const QString versionFile = kept ? ChangeFile::nameFor(path) : CacheVersion::fileName(folder, table);
        if (secondsSinceWritten(versionFile) > versionKeptSeconds) {
            if (kept) {
                kept->version = reached.text();
                ChangeFile::write(path, stamp, *kept);
            } else {
                CacheVersion::write(folder, table, reached);
            }
        }
        return CacheRefreshed::Unchanged;
    }

    try {
        keepChanges(folder, table, base, stamp,
                    addChanges(kept.value_or(PacketChanges{{}, key, {}, DataPacket::encode(fields, {})}),
                               fresh, keys),
                    reached);
    } catch (const DamagedCache &) {
        return copyWhole();
    }
    return CacheRefreshed::Merged;
}
