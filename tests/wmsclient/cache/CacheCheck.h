#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the tests compare the cache files against: the server's own SQLite file, read
// directly, and marker contents that show a file was left alone.
namespace CacheCheck {

struct TableShape {
    QStringList columns;
    qint64 rows = -1;
    QString error; // set when the table could not be read
};

// The columns and the row count of a table of the SQLite file at dbPath.
TableShape readTable(const QString &dbPath, const QString &table);
// The first value of a one-value query, as text; empty when there is none.
QString queryText(const QString &dbPath, const QString &sql);

// Compares a cache file with the table in the database; an empty text when they agree.
QString compareFile(const QString &fileName, const QString &dbPath, const QString &table);

QByteArray marker(const QString &name);
// Writes the marker of each name to folder/<name>.dat.
void writeMarkers(const QString &folder, const QStringList &names);
bool holdsMarker(const QString &folder, const QString &name);

} // namespace CacheCheck
