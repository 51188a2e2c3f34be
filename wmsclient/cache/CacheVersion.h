#pragma once

#include <QByteArray>
#include <QString>

struct PacketChanges;

// The version a cache file holds. Readers of the packet file never see it. It lives in the
// file of changes kept beside the packet file when there is one (written with them, so the two
// never disagree), else in <table>.ver, which is written after a whole write of the packet file:
// a kill between the two leaves an older version, whose changes are merged again, never a
// newer one.
struct CacheVersion {
    QString dbId;        // the database the rows came from
    qint64 version = -1; // -1: none held

    bool held() const { return version >= 0 && !dbId.isEmpty(); }

    // "<database id> <version>": anything else holds no version.
    QByteArray text() const;
    static CacheVersion fromText(QByteArrayView text);

    // The version the table's cache holds, from its kept changes or its .ver file.
    static CacheVersion read(const QString &folder, const QString &table);
    // The same, with the changes kept beside its packet file already read (none: nullptr).
    static CacheVersion held(const PacketChanges *kept, const QString &folder, const QString &table);
    // The .ver file only.
    static CacheVersion readFile(const QString &folder, const QString &table);
    // Raises EFileError when it cannot be written.
    static void write(const QString &folder, const QString &table, const CacheVersion &version);
    static void remove(const QString &folder, const QString &table);
    static QString fileName(const QString &folder, const QString &table);
};
