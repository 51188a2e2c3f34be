#include "peers/appserver/sqlite/ServerFunctions.h"

#include <limits>

namespace {

void wmsResult(sqlite3_context *context, int, sqlite3_value **argv)
{
    auto *forced = static_cast<ForcedResult *>(sqlite3_user_data(context));
    const sqlite3_int64 code = sqlite3_value_int64(argv[0]);
    if (sqlite3_value_type(argv[0]) != SQLITE_INTEGER || code < std::numeric_limits<int>::min() ||
        code > std::numeric_limits<int>::max()) {
        sqlite3_result_error(context, "wms_result() takes a 32-bit integer", -1);
        return;
    }
    forced->set = true;
    forced->code = int(code);
    sqlite3_result_error(context, "result code chosen by wms_result()", -1);
}

} // namespace

void registerServerFunctions(sqlite3 *db, ForcedResult *forced)
{
    // isnull(a, b) is rewritten to SQLite's ifnull(a, b) before preparing (SqlDialect):
    // the parser reads the word ISNULL as an operator, so a function of that name could
    // never be called.
    sqlite3_create_function_v2(db, "wms_result", 1, SQLITE_UTF8, forced, wmsResult, nullptr,
                               nullptr, nullptr);
}
