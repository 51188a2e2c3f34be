/*
 * Records in the database itself which rows of the cd_ tables changed, through triggers that fire
 * on every insert, update and delete. All tables share one counter in WMS_ChangeState; a trigger
 * raises it and stamps the new value on the row's entry in WMS_RowChange. prepare builds the
 * tables and triggers and must have run before prune, which drops old entries and notes in Horizon
 * how far the versions were cut.
 */
#include "peers/appserver/sqlite/SqliteChangeTracking.h"

#include "peers/appserver/sqlite/SqliteDb.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// Table names go into trigger definitions, which take no bound parameters, so they are written as
// quoted text: a'b becomes 'a''b'.
QByteArray literal(const QString &text)
{
    QString quoted = text;
    return (u'\'' + quoted.replace(u'\'', u"''"_s) + u'\'').toUtf8();
}

QByteArray identifier(const QString &name)
{
    QString quoted = name;
    return (u'"' + quoted.replace(u'"', u"\"\""_s) + u'"').toUtf8();
}

QStringList column(SqliteDb &db, const char *sql, const QString &param = {})
{
    SqlStatement statement(db.handle(), sql);
    // Only a null param means that the statement has no parameter; an empty but non-null one is
    // still bound.
    if (!param.isNull())
        statement.bind(1, param);
    QStringList values;
    while (statement.step())
        values.append(QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(statement.get(), 0))));
    return values;
}

// The single primary-key column of text type, or an empty text.
QString keyColumn(SqliteDb &db, const QString &table)
{
    // pk is the column's position in the primary key, counted from 1, and 0 for columns outside
    // it.
    SqlStatement statement(db.handle(),
                           "select name, lower(type) from pragma_table_info(?1) where pk > 0");
    statement.bind(1, table);
    QStringList keys;
    bool text = false;
    while (statement.step()) {
        keys.append(QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(statement.get(), 0))));
        // The type was put in lower case by the query, so NVARCHAR(20) matches as well.
        const QByteArray type(reinterpret_cast<const char *>(sqlite3_column_text(statement.get(), 1)));
        // char(n) is left out: its padding would make two texts of one key.
        text = type.contains("varchar") || type == "text";
    }
    // A composite key, a key of another type or no key at all gives an empty text, and the table
    // is then tracked as a whole.
    return keys.size() == 1 && text ? keys.first() : QString();
}

// key is an SQL expression such as new."id", not a value. The upsert keeps one entry per table and
// key with its latest version, so a row changed ten times still takes one entry.
QByteArray record(const QString &table, const QByteArray &key)
{
    return "insert into WMS_RowChange (TableName, RowKey, Version, ChangedAt) values (" +
           literal(table.toLower()) + ", " + key +
           ", (select Version from WMS_ChangeState), cast(strftime('%s', 'now') as integer)) "
           "on conflict (TableName, RowKey) do update set Version = excluded.Version, "
           "ChangedAt = excluded.ChangedAt;\n";
}

QByteArray triggers(const QString &table, const QString &key)
{
    const QByteArray name = table.toLower().toUtf8();
    // Without a usable key every change lands on the one entry with an empty RowKey. A null key is
    // turned into the empty text too, since RowKey may not be null.
    const auto rowKey = [&](const char *row) {
        return key.isEmpty() ? QByteArray("''")
                             : "coalesce(" + QByteArray(row) + '.' + identifier(key) + ", '')";
    };
    // Dropped and created anew, so a repeated prepare picks up a changed key column. The counter
    // is raised before the body runs, because record reads the version from it. SQLite fires
    // triggers per row: inserting three rows at version 7 stamps 8, 9 and 10. An update that moves
    // a key from A to B stamps both entries with the same version.
    const auto trigger = [&](const char *kind, const char *event, const QByteArray &body) {
        const QByteArray trigger = identifier(u"wms_change_%1_%2"_s.arg(QLatin1StringView(kind),
                                                                         QString::fromUtf8(name)));
        return "drop trigger if exists " + trigger + ";\ncreate trigger " + trigger + " after " +
               event + " on " + identifier(table) +
               " begin\nupdate WMS_ChangeState set Version = Version + 1;\n" + body + "end;\n";
    };
    // An update that changes the key deletes the old one.
    return trigger("ins", "insert", record(table, rowKey("new"))) +
           trigger("upd", "update", record(table, rowKey("old")) + record(table, rowKey("new"))) +
           trigger("del", "delete", record(table, rowKey("old")));
}

} // namespace

// May be run again on a prepared database: the counter, DbId and recorded changes stay, while the
// table list and the triggers are rebuilt. All of it is one transaction, so clients never see a
// table without its triggers halfway through.
void SqliteChangeTracking::prepare(SqliteDb &db)
{
    db.exec("begin immediate");
    try {
        // DbId is 16 random bytes as 32 hex digits, written only while the state table is empty,
        // so it stays the same over later runs.
        db.exec("create table if not exists WMS_ChangeState (DbId varchar(40) not null, "
                "Version bigint not null, Horizon bigint not null);\n"
                "insert into WMS_ChangeState select lower(hex(randomblob(16))), 0, 0 "
                "where not exists (select 1 from WMS_ChangeState);\n"
                "create table if not exists WMS_RowChange (TableName varchar(40) not null, "
                "RowKey varchar(200) not null, Version bigint not null, ChangedAt bigint not null, "
                "primary key (TableName, RowKey));\n"
                "create index if not exists WMS_RowChange_Version on WMS_RowChange "
                "(TableName, Version);\n"
                "create table if not exists WMS_ChangeTables (TableName varchar(40) primary key, "
                "KeyColumn varchar(40) not null);\n"
                "delete from WMS_ChangeTables;\n");
        // An underscore is a wildcard in LIKE, hence the escape: cd_splist matches, cdrom does
        // not.
        const QStringList tables =
            column(db, "select name from sqlite_master where type = 'table' and "
                       "lower(name) like 'cd\\_%' escape '\\' order by name");
        QByteArray all;
        for (const QString &table : tables) {
            const QString key = keyColumn(db, table);
            all += "insert into WMS_ChangeTables values (" + literal(table.toLower()) + ", " +
                   literal(key) + ");\n" + triggers(table, key);
        }
        db.exec(all);
        db.exec("commit");
    } catch (const SqlFailure &) {
        // Called directly, so that a failing rollback raises nothing and the first failure is the
        // one passed on.
        sqlite3_exec(db.handle(), "rollback", nullptr, nullptr, nullptr);
        throw;
    }
}

void SqliteChangeTracking::prune(SqliteDb &db, int retentionDays)
{
    // Widened before multiplying, as the seconds of about 24856 days no longer fit in 32 bits. 30
    // days give 2592000.
    const QByteArray before = "cast(strftime('%s', 'now') as integer) - " +
                              QByteArray::number(qint64(retentionDays) * 86400);
    // Horizon is set first, since it is computed from the entries that the delete removes. With
    // Horizon 40 and expired entries up to version 57 it becomes 57; with none expired the inner
    // max is null, coalesce makes it 0 and 40 stays. Without coalesce the outer max would be null,
    // which the column refuses.
    db.exec("begin immediate;\n"
            "update WMS_ChangeState set Horizon = max(Horizon, coalesce((select max(Version) "
            "from WMS_RowChange where ChangedAt <= " + before + "), 0));\n"
            "delete from WMS_RowChange where ChangedAt <= " + before + ";\ncommit;");
}
