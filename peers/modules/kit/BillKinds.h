#pragma once

#include <QString>
#include <QStringList>

// What the forms need to know of each document kind. What an approved line does to stock is
// the database's (WMS_BillType.FromSign and ToSign, read through the view WMS_BillEffect).
struct BillKind {
    enum class Quantity { Positive, NotNegative, NotZero };

    QString code;          // "RKN"
    QStringList sources;   // the kinds a document of this kind may be made from
    bool partner = false;  // has a dealer (CD_JXS)
    bool target = false;   // its lines go to a target location (ToKWDM)
    bool targetWarehouse = false; // ... of another warehouse (ToCKDM)
    bool count = false;    // a count sheet: its approval makes a variance document (YK)
    bool posts = false;    // its approval changes stock
    Quantity quantity = Quantity::Positive;

    // An approved document may still be voided only where it changed no stock.
    bool voidableWhenApproved() const { return !posts && !count; }
};

// The message about a quantity that breaks its kind's rule, or none.
QString QuantityProblem(BillKind::Quantity rule, int qty);

namespace BillKinds {

// The kind of that code; an unknown code gives a kind without sources or stock effect.
BillKind Find(const QString &code);
QStringList All();

} // namespace BillKinds
