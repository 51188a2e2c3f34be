/*
 * Finds out, once a batch has failed, which rule the document breaks, and words it for the clerk.
 * Explain reads the head first and then asks its questions in a fixed order: gone, approved,
 * voided, locked, changed since shown, and for an approval also the lines, the source and the
 * stock. The first answer that is not empty ends the search. The checks repeat, as separate
 * selects, conditions that BillStatements puts into its batches, so a rule changed there has to be
 * changed here too, or the message will not fit the refusal.
 */
#include "peers/modules/kit/BillRefusal.h"

#include "sdk/ServerLink.h"

using namespace Qt::StringLiterals;

namespace {

// The rows of a select, or none when it failed (then no rule is named).
QList<QVariantList> rowsOf(IWmsServerLink &link, const QString &sql)
{
    WmsRows rows;
    QString error;
    if (link.SelectRows(sql, rows, error) != 0)
        return {};
    return rows.rows;
}

QString lineRule(IWmsServerLink &link, const BillKind &kind, const QString &no)
{
    // One select brings each line with counts instead of joined rows, so a line whose goods or
    // location is unknown still comes back, with 0 in that count. The indexes below follow the
    // column order: 4 is the quantity, 7 the goods, 8 the location, 9 the target location. The
    // number arrives here, as in the other rule functions, already quoted.
    const QList<QVariantList> lines = rowsOf(
        link, u"select d.RowNo, d.SPDM, d.KWDM, d.ToKWDM, d.Qty, h.CKDM, coalesce(h.ToCKDM, "
              "h.CKDM) as ToCK, (select count(*) from CD_SpList s where s.SPDM = d.SPDM) as Goods, "
              "(select count(*) from CD_KW k where k.KWDM = d.KWDM and k.CKDM = h.CKDM) as Here, "
              "(select count(*) from CD_KW k where k.KWDM = d.ToKWDM and k.CKDM = "
              "coalesce(h.ToCKDM, h.CKDM)) as There from WMS_BillDetail d join WMS_BillHead h on "
              "h.BillNo = d.BillNo where d.BillNo = %1 order by d.RowNo"_s.arg(no));
    for (const QVariantList &l : lines) {
        const QString row = u"第%1行："_s.arg(l[0].toInt());
        if (const QString qty = QuantityProblem(kind.quantity, l[4].toInt()); !qty.isEmpty())
            return row + qty;
        if (l[7].toInt() == 0)
            return row + u"商品编码%1不存在。"_s.arg(l[1].toString());
        if (l[8].toInt() == 0)
            return row + u"库位%1不属于仓库%2。"_s.arg(l[2].toString(), l[5].toString());
        // Only kinds with a target are held to this; for the others ToKWDM may be null, and the
        // count is then 0.
        if (kind.target && l[9].toInt() == 0)
            return row + u"目标库位%1不属于仓库%2。"_s.arg(l[3].toString(), l[6].toString());
    }
    return {};
}

QString sourceRule(IWmsServerLink &link, const BillKind &kind, const QString &no,
                   const QString &source)
{
    if (source.isEmpty())
        return {};
    QStringList kinds;
    for (const QString &k : kind.sources)
        kinds.append(link.QuotedStr(k));
    // A kind without permitted sources refuses any source here, before an empty in () list could
    // reach the server.
    if (kinds.isEmpty() ||
        rowsOf(link, u"select 1 from WMS_BillHead s join WMS_BillHead h on h.BillNo = %1 where "
                     "s.BillNo = %2 and s.State = '已审核' and s.CKDM = h.CKDM and s.BillType in "
                     "(%3)"_s.arg(no, link.QuotedStr(source), kinds.join(u", "_s)))
            .isEmpty())
        return u"源单%1不存在、未审核或不属于本仓库，不能作为本单的来源。"_s.arg(source);
    // The approved documents of this kind from the source, with this one.
    const QList<QVariantList> over = rowsOf(
        link,
        u"select d.SPDM, sum(d.Qty) as Total, coalesce((select sum(n.Qty) from WMS_BillDetail n "
        "where n.BillNo = %1 and n.SPDM = d.SPDM), 0) as Source from WMS_BillDetail d join "
        "WMS_BillHead o on o.BillNo = d.BillNo where o.SourceBillNo = %1 and o.BillType = %2 and "
        "(o.State = '已审核' or o.BillNo = %3) group by d.SPDM order by d.SPDM"_s.arg(
            link.QuotedStr(source), link.QuotedStr(kind.code), no));
    // Total counts this document by its number, since it is not approved after the failed batch.
    // With 10 in the source, 6 already approved and 5 here, 11 > 10 names the goods.
    for (const QVariantList &r : over)
        if (r[1].toLongLong() > r[2].toLongLong())
            return u"商品%1的数量超过源单%2：源单%3，连同本单共%4。"_s.arg(
                r[0].toString(), source, r[2].toString(), r[1].toString());
    return {};
}

QString stockRule(IWmsServerLink &link, const QString &no)
{
    // Changes are signed and summed per location and goods, and a missing stock row counts as 0.
    // Stock 3 with a change of -5 gives -2 and is reported as 3 on hand, 5 needed; only the first
    // shortage is named.
    const QList<QVariantList> short_ = rowsOf(
        link, u"select e.KWDM, e.SPDM, coalesce(max(s.Qty), 0) as Stock, sum(e.Qty) as Change "
              "from WMS_BillEffect e left join WMS_Stock s on s.CKDM = e.CKDM and s.KWDM = "
              "e.KWDM and s.SPDM = e.SPDM where e.BillNo = %1 group by e.CKDM, e.KWDM, e.SPDM "
              "having coalesce(max(s.Qty), 0) + sum(e.Qty) < 0 order by e.KWDM, e.SPDM"_s.arg(no));
    if (short_.isEmpty())
        return {};
    const QVariantList &r = short_.first();
    return u"库位%1的商品%2库存不足：现有%3，本单需要%4。"_s.arg(
        r[0].toString(), r[1].toString(), r[2].toString(), QString::number(-r[3].toLongLong()));
}

} // namespace

namespace BillRefusal {

QString LockedBy(const QString &billNo, const QString &holder)
{
    return u"单据%1正由%2编辑"_s.arg(billNo, holder);
}

QString ChangedSinceShown(const QString &billNo, Action action)
{
    const QString notDone = action == Action::Approve ? u"未能审核"_s
                            : action == Action::Void  ? u"未能作废"_s
                            : action == Action::Delete ? u"未能删除"_s
                                                       : u"您的修改未能保存"_s;
    return u"单据%1在您打开后已被修改，%2，现显示修改后的单据。"_s.arg(billNo, notDone);
}

QString ChangedBeforeEditing(const QString &billNo)
{
    return u"单据%1在您打开后已被修改，现显示修改后的单据。"_s.arg(billNo);
}

QString Explain(IWmsServerLink &link, const BillKind &kind, const QString &billNo,
                const BillActor &actor, Action action, const std::optional<QString> &shownVersion)
{
    const QString no = link.QuotedStr(billNo);
    WmsRows heads;
    QString error;
    // No reading, no reason: the caller shows the failure of the call itself.
    if (link.SelectRows(u"select State, ApproveOpName, SourceBillNo, SaveKey from WMS_BillHead "
                        "where BillNo = %1"_s.arg(no),
                        heads, error) != 0)
        return {};
    const QList<QVariantList> &head = heads.rows;
    if (head.isEmpty())
        return u"单据%1已被删除。"_s.arg(billNo);
    const QString state = head[0][0].toString();
    // For kinds that may be voided after approval, the approved state is no reason to refuse a
    // voiding, so the search goes on to the later rules.
    const bool voidingApproved = action == Action::Void && kind.voidableWhenApproved();
    if (state == u"已审核"_s && !voidingApproved)
        return u"单据%1已由%2审核，不能再修改。"_s.arg(billNo, head[0][1].toString());
    if (state == u"已作废"_s)
        return u"单据%1已作废。"_s.arg(billNo);
    const QList<QVariantList> holder = rowsOf(link, BillStatements::LockHolder(link, billNo, actor));
    if (!holder.isEmpty())
        return LockedBy(billNo, holder[0][0].toString());
    // A null SaveKey reads as an empty string, which matches the empty version of a head that had
    // none. Without a shown version the comparison is skipped.
    if (shownVersion && head[0][3].toString() != *shownVersion)
        return ChangedSinceShown(billNo, action);
    if (action != Action::Approve)
        return {};
    if (rowsOf(link, u"select 1 from WMS_BillDetail where BillNo = "_s + no).isEmpty())
        return u"单据%1没有明细，不能审核。"_s.arg(billNo);
    if (QString why = lineRule(link, kind, no); !why.isEmpty())
        return why;
    if (QString why = sourceRule(link, kind, no, head[0][2].toString()); !why.isEmpty())
        return why;
    if (QString why = stockRule(link, no); !why.isEmpty() || !kind.posts)
        return why;
    // Every rule holds now: the stock was short when the approval ran and other documents
    // have added to it since.
    return u"单据%1审核时库存不足，未审核。库存刚被其他单据改变，请重新审核。"_s.arg(billNo);
}

} // namespace BillRefusal
