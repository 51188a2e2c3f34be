#pragma once

#include <QString>

// The version a cache file holds, in a file beside it (<table>.ver: readers of the packet
// file never see it). Written after its packet file, so a kill between the two leaves an
// older version, whose changes are merged again, never a newer one.
struct CacheVersion {
    QString dbId;      // the database the rows came from
    qint64 version = -1; // -1: none held

    bool held() const { return version >= 0 && !dbId.isEmpty(); }

    static CacheVersion read(const QString &folder, const QString &table);
    // Raises EFileError when it cannot be written.
    static void write(const QString &folder, const QString &table, const CacheVersion &version);
    static void remove(const QString &folder, const QString &table);
    // Seconds since it was written; a large number when there is none.
    static qint64 age(const QString &folder, const QString &table);
};
