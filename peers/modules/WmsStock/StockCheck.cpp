/*
 * Builds SQL text and leaves running it to the caller. Differences nets the held stock against the
 * expected stock, and RepairBatch embeds that query in a script that goes through the same steps
 * for each warehouse: head, number, renumbering, lines, removal of an empty head. The steps depend
 * on this order. They find their document by a SaveKey made per warehouse, because the final
 * BillNo is known only once the batch runs.
 */
#include "peers/modules/WmsStock/StockCheck.h"

#include "peers/modules/kit/BillStatements.h"
#include "sdk/ServerLink.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace StockCheck {

// Each table fills its own quantity column and puts 0 in the other, so a place found in only one
// of them still gets a row. Stock 5 against expected 8 gives DiffQty -3. The grouping is by codes
// alone, and max() merely picks one of the names.
QString Differences()
{
    return u"select CKDM, KWDM, SPDM, max(SPMC) as SPMC, max(Guige1MC) as Guige1MC, "
           "max(Guige2MC) as Guige2MC, sum(StockQty) as StockQty, sum(ExpectedQty) as "
           "ExpectedQty, sum(StockQty) - sum(ExpectedQty) as DiffQty from ("
           "select CKDM, KWDM, SPDM, SPMC, Guige1MC, Guige2MC, Qty as StockQty, 0 as ExpectedQty "
           "from WMS_Stock union all select CKDM, KWDM, SPDM, SPMC, Guige1MC, Guige2MC, 0, Qty "
           "from WMS_StockExpected) a group by CKDM, KWDM, SPDM having sum(StockQty) <> "
           "sum(ExpectedQty)"_s;
}

QString RepairBatch(const IWmsServerLink &link, const QStringList &warehouses,
                    const BillActor &actor)
{
    QStringList batch;
    for (const QString &warehouse : warehouses) {
        const QString rawKey = BillStatements::NewKey();
        const QString key = link.QuotedStr(rawKey);
        const QString ck = link.QuotedStr(warehouse);
        // Written first with the database's time and a stand-in number (its key, as far as
        // BillNo holds it), then numbered by the day of that stored time: a second
        // current_timestamp could fall on the next day.
        batch.append(
            u"insert into WMS_BillHead (BillNo, BillType, BillDate, CKDM, CKMC, State, OpID, "
            "OpName, ApproveOpID, ApproveOpName, ApproveTime, Remark, SaveKey) select %1, 'TZ', "
            "current_timestamp, c.CKDM, c.CKMC, '已审核', %2, %3, %2, %3, current_timestamp, "
            "'一致性修复', %4 from CD_CK c where c.CKDM = %5"_s.arg(
                link.QuotedStr(rawKey.left(30)), link.QuotedStr(actor.opId),
                link.QuotedStr(actor.opName), key, ck));
        // Used twice below, with the stored ApproveTime reached by subquery and then as a column.
        // Both must yield the same prefix, or the update finds no counter row.
        const auto prefixOf = [&](const QString &approveTime) {
            return BillStatements::DayPrefix(link, u"TZ"_s, approveTime, actor);
        };
        // The counter has to be advanced before the update below reads the number from it.
        batch.append(BillStatements::AllocateNumberOf(prefixOf(
            u"(select a.ApproveTime from WMS_BillHead a where a.SaveKey = %1)"_s.arg(key))));
        batch.append(
            u"update WMS_BillHead set BillNo = (select %1 from WMS_BillNumber n where "
            "n.Prefix = %2) where SaveKey = %3"_s.arg(
                BillStatements::AllocatedNumber(), prefixOf(u"WMS_BillHead.ApproveTime"_s), key));
        // Comes after the renumbering so that the lines carry the final BillNo. The differences
        // are computed again as this runs, not taken from what the caller saw earlier.
        batch.append(
            u"insert into WMS_BillDetail (BillNo, RowNo, SPDM, SPMC, Guige1MC, Guige2MC, "
            "KWDM, Qty) select h.BillNo, row_number() over (order by d.KWDM, d.SPDM), "
            "d.SPDM, d.SPMC, d.Guige1MC, d.Guige2MC, d.KWDM, d.DiffQty from (%1) d join "
            "WMS_BillHead h on h.SaveKey = %2 where d.CKDM = %3"_s.arg(Differences(), key, ck));
        // Set right meanwhile: no document.
        batch.append(u"delete from WMS_BillHead where SaveKey = %1 and not exists (select 1 from "
                     "WMS_BillDetail d where d.BillNo = WMS_BillHead.BillNo)"_s.arg(key));
    }
    return batch.join(u";\n"_s);
}

} // namespace StockCheck
