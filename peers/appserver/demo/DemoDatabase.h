#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class DemoStore;

// The demo data: the schema and base data of demo.sql, the operators' password digests, the
// documents dated a few days back and the generated goods. The back end holds the
// transaction around it and decides where it goes (SqliteBackend, PgBackend).
namespace DemoDatabase {

constexpr int defaultGoods = 240;

// A script built into the program: demo.sql, postgres.sql.
QByteArray script(const QString &name);
// Raises SqlFailure.
void load(DemoStore &store, int goods);
// Brings a demo database made by an older build up to this one's columns (an older one's rows
// hold null there); returns the columns added, as "table.column". Raises SqlFailure.
QStringList upgrade(DemoStore &store);

} // namespace DemoDatabase
