#pragma once

#include <QString>

// Builds the demo database: the schema and base data of demo.sql, the operators' password
// digests and the generated goods. Written beside the target and renamed into place, so
// that a half-built file never takes the target's name.
namespace DemoDatabase {

constexpr int defaultGoods = 240;

bool create(const QString &path, int goods, QString *why);

} // namespace DemoDatabase
