// libFuzzer entry for the server's reading of statement texts: the dialect rewrite for both
// databases, the column names and the masking for the log never fault, and a masked text
// holds no value: every literal and number in it is '***'.
#include "peers/appserver/sql/SqlDialect.h"
#include "peers/appserver/sql/SqlFailure.h"
#include "peers/appserver/sql/SqlLexer.h"
#include "peers/appserver/sql/SqlTrace.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString sql = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        SqlDialect::translate(sql, SqlDialect::Sqlite);
        SqlDialect::translate(sql, SqlDialect::Postgres);
        SqlDialect::columnNames(sql);
    } catch (const SqlFailure &) {
    }
    SqlTrace::maskedError(sql);
    const QString masked = SqlTrace::masked(sql);
    if (masked == sql)
        return 0;
    // Hidden values side by side read as one ('***''***'): still nothing but stars.
    const auto onlyStars = [](QStringView text, QChar quote) {
        return std::all_of(text.begin(), text.end(), [quote](QChar c) { return c == u'*' || c == quote; });
    };
    for (const SqlToken &token : lexSql(masked)) {
        const QStringView text = token.text(masked);
        if (token.kind == SqlToken::Kind::Number ||
            (token.kind == SqlToken::Kind::Literal && !onlyStars(text, u'\'')) ||
            (token.kind == SqlToken::Kind::Identifier && text.startsWith(u'"') && !onlyStars(text, u'"')))
            std::abort();
    }
    return 0;
}
