#include "wmsclient/cache/CacheVersion.h"

#include "platform/FileReplacement.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

QString fileName(const QString &folder, const QString &table) { return folder + table + u".ver"_s; }

} // namespace

CacheVersion CacheVersion::read(const QString &folder, const QString &table)
{
    QFile file(fileName(folder, table));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // "<database id> <version>": anything else holds no version.
    const QList<QByteArray> words = file.read(200).trimmed().split(' ');
    bool ok = false;
    const qint64 version = words.size() == 2 ? words[1].toLongLong(&ok) : -1;
    if (!ok || version < 0)
        return {};
    return {QString::fromLatin1(words[0]), version};
}

void CacheVersion::write(const QString &folder, const QString &table, const CacheVersion &version)
{
    WriteWholeFile(fileName(folder, table),
                   version.dbId.toLatin1() + ' ' + QByteArray::number(version.version) + '\n');
}

void CacheVersion::remove(const QString &folder, const QString &table)
{
    QFile::remove(fileName(folder, table));
}

qint64 CacheVersion::age(const QString &folder, const QString &table)
{
    const QFileInfo info(fileName(folder, table));
    if (!info.exists())
        return std::numeric_limits<qint64>::max();
    return info.lastModified().secsTo(QDateTime::currentDateTime());
}
