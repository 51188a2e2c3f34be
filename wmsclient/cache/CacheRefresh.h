#pragma once

#include <QHash>
#include <QString>

class CacheSource;

// What the server says of its change tracking, read once per run before any table.
struct ChangeState {
    bool tracked = false; // false: an older server; every table is copied whole
    QString dbId;
    qint64 version = 0;
    qint64 horizon = 0;
    QHash<QString, QString> keyColumns; // lower-case table name to key column ("": none)

    static ChangeState read(CacheSource &source);
};

// Copies folder/<table>.dat whole, written as the packet arrives and replaced whole or not at
// all. Raises on any failure.
void CopyCacheTable(CacheSource &source, const QString &folder, const QString &table);

enum class CacheRefreshed { Unchanged, Merged, Copied };

// Brings folder/<table>.dat up to the server's rows: the changes since the version held are
// merged in; the table is copied whole where no version is held, it comes from another
// database, the changes it needs are no longer kept, or its columns changed. The file is
// replaced whole or not at all. Raises on any failure (the file then stays as it was).
CacheRefreshed RefreshCacheTable(CacheSource &source, const ChangeState &state,
                                 const QString &folder, const QString &table);

// Held while the cache files are written, so that the background refresh and the cache
// windows take turns. On the main thread the wait keeps the events going.
class CacheWriteLock final {
public:
    CacheWriteLock();
    ~CacheWriteLock();
    CacheWriteLock(const CacheWriteLock &) = delete;
    CacheWriteLock &operator=(const CacheWriteLock &) = delete;
};

// Test aid: when set, runs once a merge has written part of the new file, before it commits.
extern void (*CacheMergeMidway)();
