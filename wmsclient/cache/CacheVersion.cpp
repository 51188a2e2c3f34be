/*
 * Turns a cached table's version into one line of text and back, and finds which version a cache
 * holds. A read looks first at the changes kept beside the packet file and otherwise at the .ver
 * file. Malformed text ends as the default version -1, which counts as none held.
 */
#include "wmsclient/cache/CacheVersion.h"

#include "data/ChangeFile.h"
#include "platform/Errors.h"
#include "platform/FileReplacement.h"

#include <QFile>

using namespace Qt::StringLiterals;

QString CacheVersion::fileName(const QString &folder, const QString &table)
{
    return folder + table + u".ver"_s;
}

QByteArray CacheVersion::text() const { return dbId.toLatin1() + ' ' + QByteArray::number(version); }

CacheVersion CacheVersion::fromText(QByteArrayView text)
{
    // Trimming drops the newline that write() appends, so "D1 42\n" gives D1 and 42, while "D1",
    // "D1 x" and "D1 -3" hold no version.
    const QList<QByteArray> words = text.toByteArray().trimmed().split(' ');
    bool ok = false;
    const qint64 version = words.size() == 2 ? words[1].toLongLong(&ok) : -1;
    if (!ok || version < 0)
        return {};
    return {QString::fromLatin1(words[0]), version};
}

CacheVersion CacheVersion::read(const QString &folder, const QString &table)
{
    QFile packet(folder + table + u".dat"_s);
    std::optional<PacketChanges> kept;
    if (packet.open(QIODevice::ReadOnly)) {
        try {
            kept = ChangeFile::read(packet.fileName(), ChangeFile::stampOf(packet.handle()));
        } catch (const EFileError &) {
            return {}; // damaged: no version held
        }
    }
    // A packet file that does not open leaves kept empty too, so the .ver file decides.
    return held(kept ? &*kept : nullptr, folder, table);
}

CacheVersion CacheVersion::held(const PacketChanges *kept, const QString &folder, const QString &table)
{
    // Kept changes with malformed version text hold none; the .ver file is not tried then.
    return kept ? fromText(kept->version) : readFile(folder, table);
}

CacheVersion CacheVersion::readFile(const QString &folder, const QString &table)
{
    QFile file(fileName(folder, table));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return fromText(file.read(200));
}

void CacheVersion::write(const QString &folder, const QString &table, const CacheVersion &version)
{
    WriteWholeFile(fileName(folder, table), version.text() + '\n');
}

void CacheVersion::remove(const QString &folder, const QString &table)
{
    QFile::remove(fileName(folder, table));
}
