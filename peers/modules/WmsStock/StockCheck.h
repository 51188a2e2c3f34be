#pragma once

#include "peers/modules/kit/BillStatements.h"

#include <QString>
#include <QStringList>

class IWmsServerLink;

// The stock held against the stock the approved documents give.
namespace StockCheck {

// One row per place where they differ: CKDM, KWDM, SPDM, SPMC, Guige1MC, Guige2MC, StockQty,
// ExpectedQty, DiffQty (stock minus documents), in key order.
QString Differences();

// One batch that makes the documents explain the stock as it is: per warehouse with
// differences, an approved adjustment (TZ, "一致性修复") whose lines are the differences. It
// records them; the stock itself is left as it is. Dated by the database's clock, numbered by
// that day in the actor's time zone.
QString RepairBatch(const IWmsServerLink &link, const QStringList &warehouses,
                    const BillActor &actor);

} // namespace StockCheck
