#include "peers/modules/WmsStock/StockCheck.h"

#include "peers/modules/kit/BillStatements.h"
#include "sdk/ServerLink.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace StockCheck {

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

QString RepairBatch(const IWmsServerLink &link, const QStringList &warehouses, const QString &opId,
                    const QString &opName, const QDateTime &now)
{
    const QString prefix = u"TZ"_s + now.toLocalTime().date().toString(u"yyyyMMdd"_s);
    const QString time = link.QuotedStr(BillStatements::ServerTime(now));
    QStringList batch;
    for (const QString &warehouse : warehouses) {
        const QString key = link.QuotedStr(BillStatements::NewKey());
        const QString ck = link.QuotedStr(warehouse);
        batch.append(BillStatements::AllocateNumber(link, prefix));
        batch.append(
            u"insert into WMS_BillHead (BillNo, BillType, BillDate, CKDM, CKMC, State, OpID, "
            "OpName, ApproveOpID, ApproveOpName, ApproveTime, Remark, SaveKey) select %1, 'TZ', "
            "%2, c.CKDM, c.CKMC, '已审核', %3, %4, %3, %4, %2, '一致性修复', %5 from "
            "WMS_BillNumber n join CD_CK c on c.CKDM = %6 where n.Prefix = %7"_s.arg(
                BillStatements::AllocatedNumber(), time, link.QuotedStr(opId),
                link.QuotedStr(opName), key, ck, link.QuotedStr(prefix)));
        batch.append(u"insert into WMS_BillDetail (BillNo, RowNo, SPDM, SPMC, Guige1MC, Guige2MC, "
                     "KWDM, Qty) select h.BillNo, row_number() over (order by d.KWDM, d.SPDM), "
                     "d.SPDM, d.SPMC, d.Guige1MC, d.Guige2MC, d.KWDM, d.DiffQty from (%1) d join "
                     "WMS_BillHead h on h.SaveKey = %2 where d.CKDM = %3"_s.arg(Differences(), key,
                                                                                 ck));
        // Set right meanwhile: no document.
        batch.append(u"delete from WMS_BillHead where SaveKey = %1 and not exists (select 1 from "
                     "WMS_BillDetail d where d.BillNo = WMS_BillHead.BillNo)"_s.arg(key));
    }
    return batch.join(u";\n"_s);
}

} // namespace StockCheck
