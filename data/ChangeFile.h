#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

// The rows of a packet file changed since it was written whole, kept beside it in
// <name>.chg, so that a few changed rows of a large file cost a small write instead of the
// whole file. PacketFile::read applies them; a whole write of the packet file drops them.
struct PacketChanges {
    QByteArray version;    // what the file holds with them, as its writer tells it
    int keyField = -1;     // the field whose text tells rows apart
    QSet<QByteArray> keys; // every key changed since; a deleted row's key has no row
    QByteArray rows;       // a packet of the file's fields: the rows those keys have now
};

namespace ChangeFile {

// Which version of a packet file a change file belongs to: another whole write, or a copy
// of the folder, makes another file of it.
struct Stamp {
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    friend bool operator==(const Stamp &, const Stamp &) = default;
};
// Of the open file fd; a stamp of zeros when it cannot be read.
Stamp stampOf(int fd);

QString nameFor(const QString &packetFile);
bool exists(const QString &packetFile);
// The changes of the packet file with this stamp; none when there is no change file or it
// belongs to another version of the packet file. Raises EFileError when it is damaged.
std::optional<PacketChanges> read(const QString &packetFile, const Stamp &base);
// Replaces the change file whole or not at all (platform/FileReplacement); midway, when
// given, runs once part of it is written. Raises EFileError.
void write(const QString &packetFile, const Stamp &base, const PacketChanges &changes,
           void (*midway)() = nullptr);
void remove(const QString &packetFile);

} // namespace ChangeFile
