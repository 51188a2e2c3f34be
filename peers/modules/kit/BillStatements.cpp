/*
 * Builds the SQL text that numbers, saves, deletes, approves, voids and locks documents; nothing
 * is sent from here, and the link only quotes values. A batch on an existing document first
 * updates its head under the expected state and version, writing the caller's new key, and then
 * runs guard, which finds that key or fails everything. The statements after guard rely on this
 * and must stay behind it. A new document gets its number within its batch, so later statements
 * find it by key. Conditions are fragments that rely on fixed aliases: h for the head, d for a
 * line, l for a lock.
 */
#include "peers/modules/kit/BillStatements.h"

#include "sdk/ServerLink.h"

#include <QStringList>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

// An empty value has to be stored as null, not as '': the checks fall back from ToCKDM to CKDM
// with coalesce, and test SourceBillNo with is null.
QString orNull(const IWmsServerLink &link, const QString &value)
{
    return value.isEmpty() ? u"null"_s : link.QuotedStr(value);
}

// Lock and approval times are the database's own, never a client's clock: one running ahead
// would take every other clerk's lock as old, one running behind would leave its own looking
// old, and either would date approvals (and number variance documents) wrongly.
const QString dbNow = u"current_timestamp"_s;

// A lock taken (or renewed) before this no longer holds.
QString lockStale(const BillActor &actor)
{
    // A lock holds when its time is later than this and may be removed when it is equal or
    // earlier, so the comparisons in notLockedByOthers, LockHolder and TakeLock must stay
    // complementary.
    return u"dateadd(minute, %1, current_timestamp)"_s.arg(-actor.lockMinutes);
}

// A lock row l of another operator or another session (one without a session is another's).
QString othersLock(const IWmsServerLink &link, const BillActor &actor)
{
    // Comparing a null with <> gives null, not true, so without coalesce a lock lacking a session
    // could be overlooked.
    return u"(coalesce(l.OpID, '') <> %1 or coalesce(l.SessionID, '') <> %2)"_s.arg(
        link.QuotedStr(actor.opId), link.QuotedStr(actor.sessionId));
}

// The actor's own lock of that document, in this session.
QString ownLock(const IWmsServerLink &link, const QString &billNo, const BillActor &actor)
{
    return u"BillNo = %1 and OpID = %2 and SessionID = %3"_s.arg(
        link.QuotedStr(billNo), link.QuotedStr(actor.opId), link.QuotedStr(actor.sessionId));
}

// No lock of another operator or session that still holds.
QString notLockedByOthers(const IWmsServerLink &link, const BillActor &actor)
{
    return u"not exists (select 1 from SYS_BillLock l where l.BillNo = h.BillNo and %1 and "
           "l.LockTime > %2)"_s.arg(othersLock(link, actor), lockStale(actor));
}

// The head as it was read: unchanged by anyone since.
QString unchangedSince(const IWmsServerLink &link, const QString &version)
{
    return version.isEmpty() ? u"SaveKey is null"_s : u"SaveKey = "_s + link.QuotedStr(version);
}

// The checks after the batch's first statement: that statement changed the row (it holds our
// key) and every condition holds; else the null fails the batch.
QStringList guard(const IWmsServerLink &link, const QString &billNo, const QString &key,
                  const QString &conditions)
{
    // The select yields 1 or, if the key or a condition does not match, no row and so null. The
    // delete removes the 1 again, leaving the table empty for the next batch.
    return {u"insert into WMS_Guard (Ok) values ((select 1 from WMS_BillHead h where h.BillNo = "
            "%1 and h.SaveKey = %2 and %3))"_s.arg(link.QuotedStr(billNo), link.QuotedStr(key),
                                                   conditions),
            u"delete from WMS_Guard"_s};
}

QString insertLines(const IWmsServerLink &link, const QString &billNoExpr,
                    const QList<BillLine> &lines)
{
    // billNoExpr goes in as SQL, either a quoted number or a subselect. The list must not be
    // empty, or the statement would end after values; the callers test that.
    QStringList rows;
    int rowNo = 0;
    // The numbers are made strings so that one arg call fills all nine places in a single pass.
    // With chained calls, a %5 inside a goods name would be taken for a placeholder.
    for (const BillLine &line : lines)
        rows.append(u"(%1, %2, %3, %4, %5, %6, %7, %8, %9)"_s.arg(
            billNoExpr, QString::number(++rowNo), link.QuotedStr(line.spdm),
            link.QuotedStr(line.spmc), link.QuotedStr(line.colour), link.QuotedStr(line.size),
            link.QuotedStr(line.kwdm), orNull(link, line.toKwdm), QString::number(line.qty)));
    return u"insert into WMS_BillDetail (BillNo, RowNo, SPDM, SPMC, Guige1MC, Guige2MC, KWDM, "
           "ToKWDM, Qty) values "_s +
           rows.join(u", "_s);
}

// The head's values as assignments, for an update.
QString headValues(const IWmsServerLink &link, const BillHead &head)
{
    // The day is stored as its local midnight in UTC: in a zone eight hours ahead, 2024-05-10
    // becomes 2024-05-09 16:00:00.
    return u"BillDate = %1, CKDM = %2, CKMC = %3, ToCKDM = %4, ToCKMC = %5, JXSDM = %6, "
           "JXSMC = %7, SourceBillNo = %8, Remark = %9"_s.arg(
               link.QuotedStr(BillStatements::ServerTime(head.date.startOfDay())),
               link.QuotedStr(head.ckdm), link.QuotedStr(head.ckmc), orNull(link, head.toCkdm),
               orNull(link, head.toCkmc), orNull(link, head.jxsdm), orNull(link, head.jxsmc),
               orNull(link, head.source), link.QuotedStr(head.remark));
}

QString keyedBillNo(const IWmsServerLink &link, const QString &key)
{
    return u"(select BillNo from WMS_BillHead where SaveKey = %1)"_s.arg(link.QuotedStr(key));
}

QString quantityBad(BillKind::Quantity rule)
{
    // Gives the condition a bad line meets, the reverse of the rule: NotNegative lets 0 pass,
    // NotZero lets negative quantities pass, and Positive leaves the switch for the last return.
    switch (rule) {
    case BillKind::Quantity::NotNegative:
        return u"d.Qty < 0"_s;
    case BillKind::Quantity::NotZero:
        return u"d.Qty = 0"_s;
    case BillKind::Quantity::Positive:
        break;
    }
    return u"d.Qty <= 0"_s;
}

// Every line valid: its quantity, known goods, a location of the document's warehouse (and a
// target location of the target warehouse).
QString linesValid(const BillKind &kind)
{
    // Each part describes a fault, joined by or, so the whole has to stand in brackets after the
    // and below. With a target, a null ToKWDM matches no location and makes the line bad.
    QString bad = quantityBad(kind.quantity) +
                  u" or not exists (select 1 from CD_SpList s where s.SPDM = d.SPDM)"
                  " or not exists (select 1 from CD_KW k where k.KWDM = d.KWDM and k.CKDM = "
                  "h.CKDM)"_s;
    if (kind.target)
        bad += u" or not exists (select 1 from CD_KW k where k.KWDM = d.ToKWDM and k.CKDM = "
               "coalesce(h.ToCKDM, h.CKDM))"_s;
    return u"exists (select 1 from WMS_BillDetail d where d.BillNo = h.BillNo) and not exists "
           "(select 1 from WMS_BillDetail d where d.BillNo = h.BillNo and (%1))"_s.arg(bad);
}

// A document made from another: the source is approved, of a kind it may come from, of the
// same warehouse, and the approved documents of this kind made from it hold no more of any
// goods than it does.
QString sourceValid(const IWmsServerLink &link, const BillKind &kind)
{
    if (kind.sources.isEmpty())
        return u"h.SourceBillNo is null"_s;
    QStringList kinds;
    for (const QString &source : kind.sources)
        kinds.append(link.QuotedStr(source));
    // Only approved documents are counted, so this one is included because ApproveBill sets its
    // state first. With 20 in the source, 15 approved before and 6 now, 21 > 20 fails. Goods
    // missing from the source count as 0 there, so a positive total of them fails.
    return u"(h.SourceBillNo is null or (exists (select 1 from WMS_BillHead s where s.BillNo = "
           "h.SourceBillNo and s.State = '已审核' and s.CKDM = h.CKDM and s.BillType in (%1)) "
           "and not exists (select 1 from WMS_BillDetail d join WMS_BillHead o on o.BillNo = "
           "d.BillNo where o.SourceBillNo = h.SourceBillNo and o.BillType = h.BillType and "
           "o.State = '已审核' group by d.SPDM having sum(d.Qty) > coalesce((select sum(n.Qty) "
           "from WMS_BillDetail n where n.BillNo = h.SourceBillNo and n.SPDM = d.SPDM), 0))))"_s
        .arg(kinds.join(u", "_s));
}

// The variance document of a count sheet: counted minus the stock now, where they differ. It
// is numbered by the day of the approval, by the database's clock.
QStringList countVariance(const IWmsServerLink &link, const QString &billNo,
                          const BillActor &actor)
{
    const QString no = link.QuotedStr(billNo);
    // The prefix is built twice, over a subselect and over h, and both must yield the same text or
    // the insert finds no counter row. Both read the stored ApproveTime, so the approval has to
    // come earlier in the batch.
    const auto prefixOf = [&](const QString &approveTime) {
        return BillStatements::DayPrefix(link, u"YK"_s, approveTime, actor);
    };
    const QString prefix = prefixOf(
        u"(select a.ApproveTime from WMS_BillHead a where a.BillNo = %1)"_s.arg(no));
    // The approval's key already belongs to the count sheet, so the variance document needs its
    // own, by which the following statements find it.
    const QString key = BillStatements::NewKey();
    QStringList batch = QStringList{BillStatements::AllocateNumberOf(prefix)};
    batch.append(
        u"insert into WMS_BillHead (BillNo, BillType, BillDate, CKDM, CKMC, SourceBillNo, State, "
        "OpID, OpName, Remark, SaveKey) select %1, 'YK', h.BillDate, h.CKDM, h.CKMC, h.BillNo, "
        "'新建', %2, %3, '盘点差异', %4 from WMS_BillNumber n join WMS_BillHead h on h.BillNo = "
        "%5 where n.Prefix = %6"_s.arg(BillStatements::AllocatedNumber(), link.QuotedStr(actor.opId),
                                         link.QuotedStr(actor.opName), link.QuotedStr(key), no,
                                         prefixOf(u"h.ApproveTime"_s)));
    // Lines of the same goods at one location are added up before comparing: counts of 7 and 5
    // against a stock of 15 give -3. The stock is taken with max, not sum, because each counted
    // line repeats it. Goods that are not on the sheet get no line, whatever their stock.
    batch.append(
        u"insert into WMS_BillDetail (BillNo, RowNo, SPDM, SPMC, Guige1MC, Guige2MC, KWDM, Qty) "
        "select y.BillNo, row_number() over (order by d.KWDM, d.SPDM), d.SPDM, max(d.SPMC), "
        "max(d.Guige1MC), max(d.Guige2MC), d.KWDM, sum(d.Qty) - coalesce(max(s.Qty), 0) "
        "from WMS_BillDetail d join WMS_BillHead h on h.BillNo = d.BillNo "
        "join WMS_BillHead y on y.SaveKey = %1 "
        "left join WMS_Stock s on s.CKDM = h.CKDM and s.KWDM = d.KWDM and s.SPDM = d.SPDM "
        "where d.BillNo = %2 group by y.BillNo, d.KWDM, d.SPDM "
        "having sum(d.Qty) <> coalesce(max(s.Qty), 0)"_s.arg(link.QuotedStr(key),
                                                              no));
    // No difference: no variance document.
    batch.append(u"delete from WMS_BillHead where SaveKey = %1 and not exists (select 1 from "
                 "WMS_BillDetail d where d.BillNo = WMS_BillHead.BillNo)"_s.arg(
                     link.QuotedStr(key)));
    return batch;
}

QString joined(const QStringList &batch)
{
    return batch.join(u";\n"_s);
}

} // namespace

namespace BillStatements {

QString SessionId()
{
    // Static, so the id stays the same for the whole run; a fresh one per call would make the
    // clerk's own lock look like another's.
    static const QString id = NewKey();
    return id;
}

QString NewKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString ServerTime(const QDateTime &time)
{
    return time.toUTC().toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

QString NewBill(const IWmsServerLink &link, const BillHead &head, const QList<BillLine> &lines,
                const BillActor &actor, const QString &key)
{
    const QString prefix = head.kind + head.date.toString(u"yyyyMMdd"_s);
    QStringList batch = QStringList{BillStatements::AllocateNumber(link, prefix)};
    batch.append(u"insert into WMS_BillHead (BillNo, BillType, State, OpID, OpName, SaveKey) "
                 "select %1, %2, '新建', %3, %4, %5 from WMS_BillNumber n where n.Prefix = %6"_s
                     .arg(BillStatements::AllocatedNumber(), link.QuotedStr(head.kind), link.QuotedStr(actor.opId),
                          link.QuotedStr(actor.opName), link.QuotedStr(key),
                          link.QuotedStr(prefix)));
    batch.append(u"update WMS_BillHead set %1 where SaveKey = %2"_s.arg(headValues(link, head),
                                                                        link.QuotedStr(key)));
    if (!lines.isEmpty())
        batch.append(insertLines(link, keyedBillNo(link, key), lines));
    return joined(batch);
}

QString AllocateNumber(const IWmsServerLink &link, const QString &prefix)
{
    return AllocateNumberOf(link.QuotedStr(prefix));
}

QString AllocateNumberOf(const QString &prefix)
{
    // The first document of a prefix gets 1, and later ones raise the stored number. The prefix is
    // inserted as SQL, so plain text has to come through AllocateNumber, which quotes it.
    return u"insert into WMS_BillNumber (Prefix, LastNo) values (%1, 1) on conflict (Prefix) "
           "do update set LastNo = WMS_BillNumber.LastNo + 1"_s.arg(prefix);
}

QString DayPrefix(const IWmsServerLink &link, const QString &kind, const QString &time,
                  const BillActor &actor)
{
    // The time is moved by the clerk's offset before the day is cut out: 2024-05-09 17:30:00 with
    // 28800 seconds becomes 01:30 on the 10th, so the day part is 20240510.
    return u"%1 || replace(substr(cast(dateadd(second, %2, %3) as varchar(30)), 1, 10), '-', "
           "'')"_s.arg(link.QuotedStr(kind),
                       QString::number(actor.now.toLocalTime().offsetFromUtc()), time);
}

QString AllocatedNumber()
{
    // Pads to three digits by adding 1000 and dropping the first digit: 7 becomes 1007 and then
    // 007. From 1000 on the number is used whole, so it grows to four digits instead of being cut.
    return u"n.Prefix || case when n.LastNo < 1000 then substr(cast(1000 + n.LastNo as "
           "varchar(10)), 2) else cast(n.LastNo as varchar(10)) end"_s;
}

QString NumberOfKey(const IWmsServerLink &link, const QString &key)
{
    // Has to be asked with the key given to NewBill and before another save, which replaces the
    // SaveKey.
    return u"select BillNo from WMS_BillHead where SaveKey = "_s + link.QuotedStr(key);
}

QString SaveBill(const IWmsServerLink &link, const BillHead &head, const QList<BillLine> &lines,
                 const BillActor &actor, const QString &key)
{
    const QString no = link.QuotedStr(head.billNo);
    // If the version or state no longer fits, this updates no row and raises no error; it is guard
    // that then misses the key and fails the batch.
    QStringList batch{u"update WMS_BillHead set %1, SaveKey = %2 where BillNo = %3 and State = "
                      "'新建' and %4"_s.arg(headValues(link, head), link.QuotedStr(key), no,
                                          unchangedSince(link, head.version))};
    batch += guard(link, head.billNo, key, notLockedByOthers(link, actor));
    // All lines are replaced and numbered afresh from 1. An empty list is allowed and leaves a
    // draft without lines, which linesValid keeps from being approved.
    batch.append(u"delete from WMS_BillDetail where BillNo = "_s + no);
    if (!lines.isEmpty())
        batch.append(insertLines(link, no, lines));
    return joined(batch);
}

QString DeleteBill(const IWmsServerLink &link, const QString &billNo, const QString &version,
                   const BillActor &actor, const QString &key)
{
    const QString no = link.QuotedStr(billNo);
    // The row is given the key although it is about to go, since guard needs it to tell that state
    // and version fitted.
    QStringList batch{u"update WMS_BillHead set SaveKey = %1 where BillNo = %2 and State = "
                      "'新建' and %3"_s.arg(link.QuotedStr(key), no,
                                          unchangedSince(link, version))};
    batch += guard(link, billNo, key, notLockedByOthers(link, actor));
    batch.append(u"delete from WMS_BillDetail where BillNo = "_s + no);
    batch.append(u"delete from WMS_BillHead where BillNo = "_s + no);
    batch.append(u"delete from SYS_BillLock where BillNo = "_s + no);
    return joined(batch);
}

// Sets the state, then checks, then posts; sourceValid counts this document as approved, and
// countVariance needs its ApproveTime. Touching the source's head leaves its SaveKey as it was, so
// clerks who have it open are not refused. In the posting, a stock of 8 and a change of -5 first
// offer a row with 0, which collides, and 8 - 5 = 3 is stored; a stock of 3 would come to -2 and
// fail the batch.
QString ApproveBill(const IWmsServerLink &link, const BillKind &kind, const QString &billNo,
                    const QString &version, const BillActor &actor, const QString &key)
{
    const QString no = link.QuotedStr(billNo);
    // The state's row first: a second approval waits here for the first and then finds no
    // unapproved row.
    QStringList batch{
        u"update WMS_BillHead set State = '已审核', ApproveOpID = %1, ApproveOpName = %2, "
        "ApproveTime = %3, SaveKey = %4 where BillNo = %5 and State = '新建' and BillType = %6 "
        "and %7"_s
            .arg(link.QuotedStr(actor.opId), link.QuotedStr(actor.opName), dbNow,
                 link.QuotedStr(key), no,
                 link.QuotedStr(kind.code), unchangedSince(link, version))};
    // Documents made from one source are counted one after the other.
    if (!kind.sources.isEmpty())
        batch.append(u"update WMS_BillHead set SaveKey = SaveKey where BillNo = (select "
                     "SourceBillNo from WMS_BillHead where BillNo = %1)"_s.arg(no));
    batch += guard(link, billNo, key,
                   linesValid(kind) + u" and "_s + sourceValid(link, kind) + u" and "_s +
                       notLockedByOthers(link, actor));
    // One statement in key order, so that concurrent postings take the rows in one order.
    // A row that exists is inserted with 0 and then updated by the change, so that the check
    // sees the sum; a missing one is inserted with the change, and a negative one fails.
    if (kind.posts)
        batch.append(
            u"insert into WMS_Stock (CKDM, KWDM, SPDM, SPMC, Guige1MC, Guige2MC, Qty, LastChange) "
            "select e.CKDM, e.KWDM, e.SPDM, max(e.SPMC), max(e.Guige1MC), max(e.Guige2MC), "
            "case when sum(e.Qty) < 0 and exists (select 1 from WMS_Stock s where s.CKDM = "
            "e.CKDM and s.KWDM = e.KWDM and s.SPDM = e.SPDM) then 0 else sum(e.Qty) end, "
            "sum(e.Qty) from WMS_BillEffect e where e.BillNo = %1 group by e.CKDM, e.KWDM, "
            "e.SPDM order by e.CKDM, e.KWDM, e.SPDM on conflict (CKDM, KWDM, SPDM) do update set "
            "Qty = WMS_Stock.Qty + excluded.LastChange, LastChange = excluded.LastChange"_s.arg(no));
    if (kind.count)
        batch += countVariance(link, billNo, actor);
    batch.append(u"delete from SYS_BillLock where BillNo = "_s + no);
    return joined(batch);
}

QString VoidBill(const IWmsServerLink &link, const BillKind &kind, const QString &billNo,
                 const QString &version, const BillActor &actor, const QString &key)
{
    // The batch changes only the head's state and key and the lock; it writes no stock rows, even
    // when the document was approved.
    const QString states =
        kind.voidableWhenApproved() ? u"State in ('新建', '已审核')"_s : u"State = '新建'"_s;
    const QString no = link.QuotedStr(billNo);
    QStringList batch{u"update WMS_BillHead set State = '已作废', SaveKey = %1 where BillNo = %2 "
                      "and %3 and %4"_s.arg(link.QuotedStr(key), no, states,
                                            unchangedSince(link, version))};
    batch += guard(link, billNo, key, notLockedByOthers(link, actor));
    batch.append(u"delete from SYS_BillLock where BillNo = "_s + no);
    return joined(batch);
}

QString TakeLock(const IWmsServerLink &link, const QString &billNo, const QString &kindName,
                 const BillActor &actor)
{
    // The clerk's own lock and an expired one are cleared first, so taking a lock again renews it.
    // A lock of someone else that still holds survives the delete, and the insert is then what
    // fails.
    const QString no = link.QuotedStr(billNo);
    return joined(
        {u"delete from SYS_BillLock where BillNo = %1 and ((%2) or LockTime <= %3)"_s.arg(
             no, ownLock(link, billNo, actor), lockStale(actor)),
         u"insert into SYS_BillLock (BillNo, BillTypeMC, OpID, OpName, LockTime, SessionID) "
         "values (%1, %2, %3, %4, %5, %6)"_s.arg(no, link.QuotedStr(kindName),
                                                 link.QuotedStr(actor.opId),
                                                 link.QuotedStr(actor.opName), dbNow,
                                                 link.QuotedStr(actor.sessionId))});
}

QString RefreshLock(const IWmsServerLink &link, const QString &billNo, const BillActor &actor)
{
    // Changes no row when the lock is gone or has been taken over, and that is no SQL error. A
    // lock past its time that nobody has taken is renewed.
    return u"update SYS_BillLock set LockTime = %1 where %2"_s.arg(dbNow,
                                                                   ownLock(link, billNo, actor));
}

QString ReleaseLock(const IWmsServerLink &link, const QString &billNo, const BillActor &actor)
{
    // Bound to operator and session, so a late release cannot remove a lock that someone else has
    // taken since.
    return u"delete from SYS_BillLock where "_s + ownLock(link, billNo, actor);
}

QString LockHolder(const IWmsServerLink &link, const QString &billNo, const BillActor &actor)
{
    // Uses the same two tests as notLockedByOthers, so that the name shown belongs to a lock that
    // makes guard fail.
    return u"select l.OpName from SYS_BillLock l where l.BillNo = %1 and %2 and l.LockTime > %3"_s
        .arg(link.QuotedStr(billNo), othersLock(link, actor), lockStale(actor));
}

QString Version(const IWmsServerLink &link, const QString &billNo)
{
    return u"select SaveKey from WMS_BillHead where BillNo = "_s + link.QuotedStr(billNo);
}

} // namespace BillStatements
