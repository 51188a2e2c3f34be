// grid: the goods list of 200,000 rows as the forms hold it (the rows model under the find
// and sort index): each keystroke of a find, in codes and in Chinese, and each scan of a
// barcode up to its line in an editable grid.
#include "bench/Bench.h"

#include "peers/modules/kit/BarcodeIndex.h"
#include "peers/modules/kit/BillLinesModel.h"
#include "peers/modules/kit/GridProxy.h"
#include "peers/modules/kit/RowsModel.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int goods = 200'000;

// Rows shaped as CD_SpList: codes, names, colours and sizes, a barcode, a price, a date.
WmsRows GoodsRows()
{
    const QString styles[] = {u"休闲"_s, u"修身"_s, u"宽松"_s, u"经典"_s, u"简约"_s, u"复古"_s, u"商务"_s, u"运动"_s};
    const QString kinds[] = {u"T恤"_s, u"衬衫"_s, u"卫衣"_s, u"夹克"_s, u"长裤"_s, u"短裤"_s};
    const QString colours[] = {u"黑色"_s, u"白色"_s, u"藏青"_s, u"灰色"_s, u"红色"_s, u"卡其"_s, u"墨绿"_s, u"米白"_s};
    const QString sizes[] = {u"S(155/80A)"_s, u"M(160/84A)"_s, u"L(165/88A)"_s, u"XL(170/92A)"_s, u"XXL(175/96A)"_s, u"3XL(180/100A)"_s};
    WmsRows rows;
    rows.fields = {u"SPDM"_s, u"KH"_s, u"SPMC"_s, u"Guige1DM"_s, u"Guige1MC"_s, u"Guige2DM"_s,
                   u"Guige2MC"_s, u"SPTypeDM"_s, u"DW"_s, u"BarCode"_s, u"Price"_s, u"SpProperty1"_s,
                   u"SpProperty2"_s, u"SpProperty3"_s, u"SpProperty4"_s, u"IsUse"_s, u"CreateDate"_s};
    rows.rows.reserve(goods);
    const QDateTime created(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC);
    for (int r = 0; r < goods; ++r) {
        const int style = r / 48;
        const QString kh =
            u"JX"_s + QString::number(23 + style % 3) + QString::number(100000 + style).right(5);
        const QString colour = QString::number(1 + (r / 6) % 8).rightJustified(2, u'0');
        const QString size = QString::number(1 + r % 6);
        rows.rows.append({kh + u'-' + colour + u'-' + size, kh,
                          styles[style % 8] + kinds[style % 6], colour, colours[(r / 6) % 8], size,
                          sizes[r % 6], QString::number(1 + style % 6), u"件"_s,
                          u"69"_s + QString::number(10000000000LL + r),
                          59.9 + double((style * 37) % 900), QString::number(1 + style % 4),
                          QString::number(1 + style % 5), u"1"_s, QString::number(1 + style % 4),
                          true, created.addDays(style % 700)});
    }
    return rows;
}

double Ms(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

} // namespace

BENCH(grid)
{
    TRowsModel model(nullptr, true);
    TGridProxy proxy;
    QElapsedTimer timer;
    {
        const WmsRows rows = GoodsRows();
        timer.start();
        model.Load(rows);
        proxy.setSourceModel(&model);
    }
    Bench::print(u"grid: %1 goods read into the grid in %2 ms"_s.arg(goods).arg(Ms(timer), 0, 'f', 0));

    // The worst keystroke of each find, typed one character after another.
    double worst = 0;
    const QStringList finds{u"JX2300417-03-2"_s, u"修身衬衫"_s, u"6910000199999"_s, u"藏青 xl"_s};
    for (const QString &find : finds) {
        for (qsizetype n = 1; n <= find.size(); ++n) {
            timer.start();
            proxy.SetFindText(find.left(n));
            worst = std::max(worst, Ms(timer));
        }
        Bench::print(u"grid: find \"%1\": %2 rows"_s.arg(find).arg(proxy.MatchCount()));
        proxy.SetFindText({});
    }
    Bench::target(u"grid: find among 200,000 goods, slowest keystroke (ms)"_s, worst, 100);

    timer.start();
    proxy.sort(2, Qt::AscendingOrder);
    Bench::print(u"grid: sorted by name (zh_CN collation) in %1 ms"_s.arg(Ms(timer), 0, 'f', 0));

    // A scan: the code looked up, then its line added to (or counted on) the lines of a
    // document, as the document form does.
    TBarcodeIndex index(&model, {u"BarCode"_s, u"SPDM"_s}, nullptr);
    timer.start();
    index.Find(u"6910000000000"_s); // the first scan builds the index
    Bench::print(u"grid: barcode index of %1 goods built in %2 ms"_s.arg(goods).arg(Ms(timer), 0, 'f', 0));
    TBillLinesModel lines(false, nullptr);
    lines.SetLines({}, true);
    QList<double> scans;
    for (int i = 0; i < 200; ++i) {
        const QString code = u"69"_s + QString::number(10000000000LL + (i * 997) % goods);
        timer.start();
        const int row = index.Find(code);
        if (row < 0)
            throw Bench::Failure(u"a generated barcode was not found"_s);
        lines.AddScanned(model.Value(row, u"SPDM"_s).toString(), model.Value(row, u"SPMC"_s).toString(),
                         model.Value(row, u"Guige1MC"_s).toString(),
                         model.Value(row, u"Guige2MC"_s).toString(), u"A1-01-01"_s);
        scans.append(Ms(timer));
    }
    Bench::target(u"grid: a scan among 200,000 goods to its line, slowest of 200 (ms)"_s,
                  *std::max_element(scans.begin(), scans.end()), 30);
}
