/*
 * Generates article rows by counting through sizes fastest, then colours, then styles, with the
 * remaining fields derived from the style number or the row. The same code tables and count
 * therefore give the same goods each time. The code tables must be filled first, and finishGoods()
 * closes the run even when count is 0.
 */
#include "peers/appserver/demo/DemoGoods.h"

#include "peers/appserver/demo/DemoStore.h"
#include "peers/appserver/sql/SqlFailure.h"

#include <QList>
#include <QString>

using namespace Qt::StringLiterals;

namespace {

struct Code {
    QByteArray code;
    QByteArray name;
};

QList<Code> codes(DemoStore &store, const char *sql)
{
    QList<Code> list;
    for (const QStringList &row : store.rows(sql))
        list.append({row.value(0).toUtf8(), row.value(1).toUtf8()});
    // An empty list would later mean a division by zero in generate().
    if (list.isEmpty())
        throw SqlFailure(u"the demo goods need colours, sizes and categories"_s);
    return list;
}

// A 13-digit article number with its check digit.
QByteArray ean13(qint64 serial)
{
    // Serial 0 gives "691000000000"; its weighted sum is 6 + 27 + 1 = 34, so the check digit is 6.
    // The outer % 10 turns a 10 into 0.
    QByteArray digits = "69" + QByteArray::number(1000000000 + serial % 1000000000).right(10);
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (digits[i] - '0') * (i % 2 ? 3 : 1);
    digits.append(char('0' + (10 - sum % 10) % 10));
    return digits;
}

const char *const styleWords[] = {"休闲", "修身", "宽松", "经典", "简约", "复古", "商务", "运动"};

} // namespace

void DemoGoods::generate(DemoStore &store, int count)
{
    const QList<Code> colours =
        codes(store, "select Guige1DM, Guige1MC from CD_Guige1 order by SortNo");
    const QList<Code> sizes =
        codes(store, "select Guige2DM, Guige2MC from CD_Guige2 order by SortNo");
    const QList<Code> types =
        codes(store, "select SPTypeDM, SPTypeMC from CD_SPType order by SPTypeDM");

    const qsizetype perStyle = colours.size() * sizes.size();
    Row goods;
    for (int row = 0; row < count; ++row) {
        // With 5 colours and 4 sizes a style takes 20 rows: row 27 is style 1, colour 6 % 5 = 1,
        // size 3.
        const int style = int(row / perStyle);
        const Code &colour = colours[(row / sizes.size()) % colours.size()];
        const Code &size = sizes[row % sizes.size()];
        const Code &type = types[style % types.size()];
        // Adding 100000 keeps the leading zeros: style 7 gives "JX2400007". It must be set before
        // spdm, which is built from it.
        goods.kh =
            "JX" + QByteArray::number(23 + style % 3) + QByteArray::number(100000 + style).right(5);
        goods.spdm = goods.kh + '-' + colour.code + '-' + size.code;
        goods.name = QByteArray(styleWords[style % std::size(styleWords)]) + type.name;
        goods.colourCode = colour.code;
        goods.colourName = colour.name;
        goods.sizeCode = size.code;
        goods.sizeName = size.name;
        goods.typeCode = type.code;
        goods.barCode = ean13(row);
        goods.price = 59.0 + (style * 37) % 900 + 0.9;
        goods.season = 1 + style % 4;
        goods.fabric = 1 + style % 5;
        goods.year = 2023 + style % 3;
        goods.style = 1 + style % 4;
        goods.gender = 1 + style % 3;
        // Changes every three styles, so gender and line run through all nine pairs.
        goods.line = 1 + (style / 3) % 3;
        goods.origin = 1 + (style / 5) % 3;
        goods.isUse = style % 50 == 49 ? 0 : 1; // a few styles retired
        // Months stay within 01 to 09 and days within 10 to 18, so the date is valid: style 10
        // gives 2024-02-11.
        goods.created = "20" + QByteArray::number(23 + style % 3) + "-0" +
                        QByteArray::number(1 + style % 9) + "-1" + QByteArray::number(style % 9) +
                        " 09:30:00";
        store.addGoods(goods);
    }
    store.finishGoods();
}
