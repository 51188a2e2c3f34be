#pragma once

#include "ModuleHost.h"
#include "peers/modules/kit/BillStatements.h"

#include <QList>
#include <QString>

// Documents written and approved through a real server link with the kit's batches, and the
// stock read back, for the posting tests.
struct StockRow {
    QString ck, kw, sp;
    qlonglong qty = 0;
    friend bool operator==(const StockRow &, const StockRow &) = default;
};
QDebug operator<<(QDebug debug, const StockRow &row);

namespace Posting {

BillActor Clerk(const QString &opId = QStringLiteral("op1"));
// A new document of that kind and warehouse (its number, or empty with why).
QString Create(IWmsServerLink &link, BillHead head, const QList<BillLine> &lines,
               const BillActor &actor, QString *why);
// 0 when approved; otherwise the server's code, with the refusal as the clerk reads it.
int Approve(IWmsServerLink &link, const QString &kind, const QString &billNo,
            const BillActor &actor, QString *refusal);
// The stock of one warehouse, or of all.
QList<StockRow> Stock(IWmsServerLink &link, const QString &ck = {});
// The stock rows the approved documents give.
QList<StockRow> Expected(IWmsServerLink &link, const QString &ck = {});
// The stock of warehouses CK01 and CK02 replaced by hand, for a case.
bool SetStock(IWmsServerLink &link, const QList<StockRow> &rows);

} // namespace Posting
