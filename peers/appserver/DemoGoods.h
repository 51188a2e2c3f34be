#pragma once

#include <sqlite3.h>

// Fills CD_SpList with generated goods: styles, each in every colour of CD_Guige1 and every
// size of CD_Guige2, until there are `count` rows. One prepared insert, inside the
// caller's transaction.
namespace DemoGoods {

void generate(sqlite3 *db, int count);

} // namespace DemoGoods
