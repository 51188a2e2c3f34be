#pragma once

#include "peers/modules/kit/BillKinds.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

class IWmsServerLink;

struct BillHead {
    QString billNo;  // empty for a document not saved yet
    QString version; // its SaveKey when it was read (empty when it had none): a save of it is
                     // refused once another has changed it
    QString kind;
    QDate date;
    QString ckdm, ckmc;
    QString toCkdm, toCkmc;
    QString jxsdm, jxsmc;
    QString source;
    QString remark;
};

struct BillLine {
    QString spdm, spmc, colour, size;
    QString kwdm, toKwdm;
    int qty = 0;
};

namespace BillStatements {
// This run's own lock identity: the same operator in two shells (or on two machines) holds a
// document's lock in one of them only.
QString SessionId();
}

// Who writes, in which session, and his own clock (UTC), of which only his time zone is taken:
// the day a count's variance document or a repair's adjustment is numbered by is that of its
// approval, whose time is the database's, in the clerk's zone. A lock taken or renewed before
// lockMinutes ago by the database's clock no longer holds.
struct BillActor {
    QString opId, opName;
    QString sessionId = BillStatements::SessionId();
    QDateTime now = QDateTime::currentDateTimeUtc();
    int lockMinutes = 30;
};

// The batches that write documents, each sent as one UpdateQuery (one server transaction).
// Each batch first changes the document's row with a new SaveKey of the writer's, guarded by
// its state and the version the clerk read, and then inserts the result of its checks into
// WMS_Guard: when the row was not changed (approved, voided, deleted or saved by another
// meanwhile) or a check fails, that value is null and the
// whole batch fails, writing nothing. Stock rows cannot go below zero (a check on WMS_Stock).
namespace BillStatements {

QString NewKey();
QString ServerTime(const QDateTime &time);

// A new document: its number, kind + yyyyMMdd + NNN, is given inside the batch from
// WMS_BillNumber. Read it back with NumberOfKey.
QString NewBill(const IWmsServerLink &link, const BillHead &head, const QList<BillLine> &lines,
                const BillActor &actor, const QString &key);
QString NumberOfKey(const IWmsServerLink &link, const QString &key);
// The statement that counts the next number of a prefix (kind + yyyyMMdd) in WMS_BillNumber,
// and the number it gave as an expression over WMS_BillNumber n.
QString AllocateNumber(const IWmsServerLink &link, const QString &prefix);
QString AllocatedNumber();
// The same with the prefix given as an expression, and the prefix of a document numbered by
// the day of a database time (an expression over a time stored earlier in the batch: SQLite's
// current_timestamp differs from one statement to the next) in the clerk's time zone.
QString AllocateNumberOf(const QString &prefix);
QString DayPrefix(const IWmsServerLink &link, const QString &kind, const QString &time,
                  const BillActor &actor);
// A saved, unapproved document's head and lines replaced, as long as no one changed it since
// it was read (head.version).
QString SaveBill(const IWmsServerLink &link, const BillHead &head, const QList<BillLine> &lines,
                 const BillActor &actor, const QString &key);
// Deleting, approving and voiding act on the document as the clerk read it (version): once
// another has changed it, what he would act on is not what he saw.
QString DeleteBill(const IWmsServerLink &link, const QString &billNo, const QString &version,
                   const BillActor &actor, const QString &key);
// Approves and posts. A count sheet makes its variance document (kind YK, state 新建) from
// the stock at this moment.
QString ApproveBill(const IWmsServerLink &link, const BillKind &kind, const QString &billNo,
                    const QString &version, const BillActor &actor, const QString &key);
QString VoidBill(const IWmsServerLink &link, const BillKind &kind, const QString &billNo,
                 const QString &version, const BillActor &actor, const QString &key);

// The document lock: taking it fails while the lock of another operator, or of the same
// operator in another session, holds.
QString TakeLock(const IWmsServerLink &link, const QString &billNo, const QString &kindName,
                 const BillActor &actor);
QString RefreshLock(const IWmsServerLink &link, const QString &billNo, const BillActor &actor);
QString ReleaseLock(const IWmsServerLink &link, const QString &billNo, const BillActor &actor);
// The holder (OpName) of a lock that holds against the actor, as a select.
QString LockHolder(const IWmsServerLink &link, const QString &billNo, const BillActor &actor);
// The document's version (its SaveKey), as a select.
QString Version(const IWmsServerLink &link, const QString &billNo);

} // namespace BillStatements
