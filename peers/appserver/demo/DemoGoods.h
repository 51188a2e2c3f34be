#pragma once

#include <QByteArray>

class DemoStore;

// Fills CD_SpList with generated goods: styles, each in every colour of CD_Guige1 and every
// size of CD_Guige2, until there are `count` rows, inside the caller's transaction.
namespace DemoGoods {

// One row of CD_SpList in the table's column order; the unit DW is always 件 and the
// property SpProperty3 always '1'.
struct Row {
    QByteArray spdm, kh, name, colourCode, colourName, sizeCode, sizeName, typeCode, barCode;
    double price = 0;
    int season = 0, fabric = 0, year = 0, style = 0, gender = 0, line = 0, origin = 0;
    int isUse = 0;
    QByteArray created;
};

void generate(DemoStore &store, int count);

} // namespace DemoGoods
