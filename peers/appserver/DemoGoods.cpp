/*
 * Generates the demo goods from the colours, sizes and types already in the database, which
 * therefore must be filled first. Everything in a row follows from its number: the row gives
 * style, colour and size, and the style gives the remaining values, so the same tables and count
 * give the same goods again.
 */
#include "peers/appserver/DemoGoods.h"

#include "peers/appserver/SqliteDb.h"

#include <QList>
#include <QString>

using namespace Qt::StringLiterals;

namespace {

struct Code {
    QByteArray code;
    QByteArray name;
};

// Reads a two-column select into memory. An empty result raises SqlFailure, which also keeps
// generate from dividing by a zero list size.
QList<Code> codes(sqlite3 *db, const char *sql)
{
    QList<Code> list;
    SqlStatement statement(db, sql);
    while (statement.step()) {
        const auto text = [&](int c) {
            // The text is copied because SQLite's pointer is good only until the next step.
            return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(statement.get(), c)));
        };
        list.append({text(0), text(1)});
    }
    if (list.isEmpty())
        throw SqlFailure(u"the demo goods need colours, sizes and categories"_s);
    return list;
}

// A 13-digit article number with its check digit.
QByteArray ean13(qint64 serial)
{
    QByteArray digits = "69" + QByteArray::number(1000000000 + serial % 1000000000).right(10);
    int sum = 0;
    // Weights run 1, 3, 1, 3 from the left. Serial 0 gives 691000000000 with the sum 6 + 27 + 1 =
    // 34, so the check digit is 6.
    for (int i = 0; i < 12; ++i)
        sum += (digits[i] - '0') * (i % 2 ? 3 : 1);
    // The outer remainder turns a 10 into 0 when the sum is a multiple of ten.
    digits.append(char('0' + (10 - sum % 10) % 10));
    return digits;
}

const char *const styleWords[] = {"休闲", "修身", "宽松", "经典", "简约", "复古", "商务", "运动"};

} // namespace

void DemoGoods::generate(sqlite3 *db, int count)
{
    const QList<Code> colours = codes(db, "select Guige1DM, Guige1MC from CD_Guige1 order by SortNo");
    const QList<Code> sizes = codes(db, "select Guige2DM, Guige2MC from CD_Guige2 order by SortNo");
    const QList<Code> types = codes(db, "select SPTypeDM, SPTypeMC from CD_SPType order by SPTypeDM");
    SqlStatement insert(db, "insert into CD_SpList values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, '件', ?9, "
                            "?10, ?11, ?12, '1', ?13, ?14, ?15, ?16, ?17, ?18, ?19)");
    sqlite3_stmt *stmt = insert.get();
    const auto text = [stmt](int index, const QByteArray &value) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes; most values passed in are temporaries that
        // are gone before the insert runs.
        sqlite3_bind_text(stmt, index, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    };

    // Sizes change fastest, then colours, then styles. With 6 colours and 8 sizes, row 100 is
    // style 2, colour 0 and size 4. A count that is no multiple of perStyle leaves the last style
    // incomplete.
    const qsizetype perStyle = colours.size() * sizes.size();
    for (int row = 0; row < count; ++row) {
        const int style = int(row / perStyle);
        const Code &colour = colours[(row / sizes.size()) % colours.size()];
        const Code &size = sizes[row % sizes.size()];
        const Code &type = types[style % types.size()];
        // Style 7 gives JX2400007: 23 + 7 % 3, then the last five digits of 100007.
        const QByteArray kh = "JX" + QByteArray::number(23 + style % 3) + QByteArray::number(100000 + style).right(5);
        const QByteArray name = QByteArray(styleWords[style % std::size(styleWords)]) + type.name;
        text(1, kh + '-' + colour.code + '-' + size.code);
        text(2, kh);
        text(3, name);
        text(4, colour.code);
        text(5, colour.name);
        text(6, size.code);
        text(7, size.name);
        text(8, type.code);
        text(9, ean13(row));
        // Runs from 59.9 to 958.9; style 7 gets 59 + 259 + 0.9 = 318.9.
        sqlite3_bind_double(stmt, 10, 59.0 + (style * 37) % 900 + 0.9);
        sqlite3_bind_int(stmt, 11, 1 + style % 4);                  // season
        sqlite3_bind_int(stmt, 12, 1 + style % 5);                  // fabric
        sqlite3_bind_int(stmt, 13, 2023 + style % 3);               // year
        sqlite3_bind_int(stmt, 14, 1 + style % 4);                  // style
        sqlite3_bind_int(stmt, 15, 1 + style % 3);                  // gender
        sqlite3_bind_int(stmt, 16, 1 + (style / 3) % 3);            // line
        sqlite3_bind_int(stmt, 17, 1 + (style / 5) % 3);            // origin
        sqlite3_bind_int(stmt, 18, style % 50 == 49 ? 0 : 1);       // a few styles retired
        // Uses the same style % 3 as the year above, so both agree: style 7 gives 2024-08-17.
        // Month and day digits stay in 1 to 9 and 0 to 8, so each date is valid.
        const QByteArray created = "20" + QByteArray::number(23 + style % 3) + "-0"
                                   + QByteArray::number(1 + style % 9) + "-1"
                                   + QByteArray::number(style % 9) + " 09:30:00";
        text(19, created);
        insert.step();
        sqlite3_reset(stmt);
    }
}
