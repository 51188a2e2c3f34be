/*
 * Reads the server's SQLite file directly, so that cache files can be checked without going
 * through the server under test. Queries go through eachRow, which opens and closes its own
 * connection each time; readTable and queryText build on it, and compareFile sets a table's shape
 * against a loaded cache file. The marker functions write a known text into cache files and later
 * tell whether it is still there.
 */
#include "CacheCheck.h"

#include "data/DataSet.h"
#include "platform/Errors.h"

#include <QFile>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace CacheCheck {

namespace {
// Runs a query read-only and hands each row to onRow.
template <typename F> QString eachRow(const QString &dbPath, const QString &sql, F onRow)
{
    sqlite3 *db = nullptr;
    // Read-only mode also means that a wrong path is an error and does not create an empty
    // database.
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it must still be closed;
        // closing null does nothing.
        sqlite3_close(db);
        return u"cannot open "_s + dbPath;
    }
    sqlite3_stmt *stmt = nullptr;
    QString error;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        // The message belongs to the connection, so it is copied before the close below.
        error = QString::fromUtf8(sqlite3_errmsg(db));
    } else {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            onRow(stmt);
    }
    // The statement goes first, because sqlite3_close refuses while one is still open. Finalizing
    // null after a failed prepare is harmless.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return error;
}
} // namespace

TableShape readTable(const QString &dbPath, const QString &table)
{
    TableShape shape;
    shape.error = eachRow(dbPath, u"select name from pragma_table_info('%1')"_s.arg(table),
                          [&](sqlite3_stmt *stmt) {
                              shape.columns << QString::fromUtf8(
                                  reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
                          });
    // SQLite returns no rows for an unknown table instead of an error, so an empty column list is
    // turned into one here.
    if (shape.error.isEmpty() && shape.columns.isEmpty())
        shape.error = u"no table "_s + table;
    if (shape.error.isEmpty())
        shape.error = eachRow(dbPath, u"select count(*) from \"%1\""_s.arg(table),
                              [&](sqlite3_stmt *stmt) { shape.rows = sqlite3_column_int64(stmt, 0); });
    return shape;
}

QString queryText(const QString &dbPath, const QString &sql)
{
    QString value;
    eachRow(dbPath, sql, [&](sqlite3_stmt *stmt) {
        // Later rows are ignored once a non-empty value is held. The error text of eachRow is
        // dropped, so a failed query also gives an empty result.
        if (value.isEmpty())
            value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    });
    return value;
}

QString compareFile(const QString &fileName, const QString &dbPath, const QString &table)
{
    const TableShape expected = readTable(dbPath, table);
    if (!expected.error.isEmpty())
        return expected.error;
    TDataSet file;
    try {
        file.LoadFromFile(fileName);
    } catch (const Exception &error) {
        return table + u": "_s + error.message();
    }
    QStringList columns;
    for (const auto &field : file.Fields())
        columns << field.name;
    // Lists are compared in order, so the same columns in another sequence count as a difference.
    if (columns != expected.columns)
        return u"%1: columns %2, expected %3"_s.arg(table, columns.join(u','), expected.columns.join(u','));
    // Agreement means equal column names and an equal row count; the values in the rows are not
    // compared.
    if (file.RecordCount() != expected.rows)
        return u"%1: %2 rows, expected %3"_s.arg(table).arg(file.RecordCount()).arg(expected.rows);
    return {};
}

// Holds the name itself, so one file's marker found under another name does not pass.
QByteArray marker(const QString &name) { return "left from an earlier run: " + name.toUtf8(); }

void writeMarkers(const QString &folder, const QStringList &names)
{
    for (const auto &name : names) {
        QFile file(folder + u'/' + name + u".dat"_s);
        if (file.open(QIODevice::WriteOnly))
            file.write(marker(name));
    }
}

bool holdsMarker(const QString &folder, const QString &name)
{
    QFile file(folder + u'/' + name + u".dat"_s);
    return file.open(QIODevice::ReadOnly) && file.readAll() == marker(name);
}

} // namespace CacheCheck
