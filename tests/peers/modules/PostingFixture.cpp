/*
 * Writes and approves documents through a server link and reads the resulting stock back as
 * comparable rows. Create sends a batch and finds the new document by its key; Approve takes the
 * number that Create returned. Stock and Expected share one query over two sources, so their
 * results can be compared directly, and SetStock puts a known state in place beforehand.
 */
#include "PostingFixture.h"

#include "peers/modules/kit/BillRefusal.h"

#include <QDebug>

using namespace Qt::StringLiterals;

QDebug operator<<(QDebug debug, const StockRow &row)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << row.ck << '/' << row.kw << '/' << row.sp << '=' << row.qty;
    return debug;
}

namespace {

QList<StockRow> stockRows(IWmsServerLink &link, const QString &from, const QString &ck)
{
    const QString only = ck.isEmpty() ? QString() : u" and CKDM = "_s + link.QuotedStr(ck);
    // Zero quantities are left out, so a row used up equals a row that never existed, and the
    // fixed order makes two lists comparable with ==. For CK01 the condition reads: Qty <> 0 and
    // CKDM = 'CK01'.
    const WmsRows rows = Select(link, u"select CKDM, KWDM, SPDM, Qty from %1 where Qty <> 0%2 "
                                      "order by CKDM, KWDM, SPDM"_s.arg(from, only));
    QList<StockRow> stock;
    for (const QVariantList &r : rows.rows)
        stock.append({r[0].toString(), r[1].toString(), r[2].toString(), r[3].toLongLong()});
    return stock;
}

} // namespace

namespace Posting {

BillActor Clerk(const QString &opId)
{
    BillActor actor;
    actor.opId = opId;
    // The name is not looked up: any operator other than op1 gets the second one.
    actor.opName = opId == u"op1"_s ? u"张晓明"_s : u"系统管理员"_s;
    return actor;
}

QString Create(IWmsServerLink &link, BillHead head, const QList<BillLine> &lines,
               const BillActor &actor, QString *why)
{
    if (!head.date.isValid())
        head.date = QDate::currentDate();
    if (head.ckmc.isEmpty())
        head.ckmc = head.ckdm;
    // The batch returns just a code, so this key is what finds the document's number afterwards.
    const QString key = BillStatements::NewKey();
    QString error;
    const int code =
        link.UpdateQuery(BillStatements::NewBill(link, head, lines, actor, key), error);
    // Here why must not be null, whereas Approve accepts a null refusal.
    if (code != 0) {
        *why = u"code %1 %2"_s.arg(code).arg(error);
        return {};
    }
    const WmsRows rows = Select(link, BillStatements::NumberOfKey(link, key));
    return rows.rows.isEmpty() ? QString() : rows.rows[0][0].toString();
}

int Approve(IWmsServerLink &link, const QString &kind, const QString &billNo,
            const BillActor &actor, QString *refusal)
{
    const BillKind k = BillKinds::Find(kind);
    // As a clerk does: the document as he read it.
    const QString version =
        Select(link, BillStatements::Version(link, billNo)).rows.value(0).value(0).toString();
    QString error;
    const int code = link.UpdateQuery(
        BillStatements::ApproveBill(link, k, billNo, version, actor, BillStatements::NewKey()),
        error);
    if (code != 0 && refusal)
        *refusal = BillRefusal::Explain(link, k, billNo, actor, BillRefusal::Action::Approve);
    return code;
}

QList<StockRow> Stock(IWmsServerLink &link, const QString &ck)
{
    return stockRows(link, u"WMS_Stock"_s, ck);
}

QList<StockRow> Expected(IWmsServerLink &link, const QString &ck)
{
    return stockRows(link, u"WMS_StockExpected"_s, ck);
}

bool SetStock(IWmsServerLink &link, const QList<StockRow> &rows)
{
    // The delete leads the batch, so two rows make three statements in one UpdateQuery, and an
    // empty list leaves both warehouses without stock. Rows of another warehouse would be added to
    // what it already holds.
    QStringList batch{u"delete from WMS_Stock where CKDM in ('CK01', 'CK02')"_s};
    for (const StockRow &r : rows)
        batch.append(u"insert into WMS_Stock (CKDM, KWDM, SPDM, Qty) values (%1, %2, %3, %4)"_s.arg(
            link.QuotedStr(r.ck), link.QuotedStr(r.kw), link.QuotedStr(r.sp),
            QString::number(r.qty)));
    QString error;
    return link.UpdateQuery(batch.join(u";\n"_s), error) == 0;
}

} // namespace Posting
