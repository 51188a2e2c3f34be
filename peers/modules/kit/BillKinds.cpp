/*
 * Holds the table of document kinds and answers lookups by code. Small helpers take a BillKind by
 * value, set a few members and return it, so the table entries can nest them; what no helper sets
 * keeps the default from the struct. The table is built once, and Find and All both read it.
 */
#include "peers/modules/kit/BillKinds.h"


using namespace Qt::StringLiterals;

namespace {

using Q = BillKind::Quantity;

BillKind kind(const QString &code, QStringList sources, bool posts = false)
{
    BillKind k;
    k.code = code;
    k.sources = std::move(sources);
    k.posts = posts;
    return k;
}

// A move always posts. The last argument tells a target in another warehouse (YC) from one without
// (YW, THCC).
BillKind move(const QString &code, QStringList sources, bool otherWarehouse)
{
    BillKind k = kind(code, std::move(sources), true);
    k.target = true;
    k.targetWarehouse = otherWarehouse;
    return k;
}

BillKind withPartner(BillKind k)
{
    k.partner = true;
    return k;
}

BillKind withQuantity(BillKind k, Q quantity)
{
    k.quantity = quantity;
    return k;
}

QList<BillKind> makeKinds()
{
    // Zero is a valid count, hence NotNegative. CP is a copy of PD with another code, so a rule
    // set on pd before the copy holds for both.
    BillKind pd = withQuantity(kind(u"PD"_s, {}), Q::NotNegative);
    pd.count = true;
    BillKind cp = pd;
    cp.code = u"CP"_s;
    return {
        kind(u"RKN"_s, {}),
        kind(u"RKYS"_s, {u"RKN"_s}),
        kind(u"RKHB"_s, {u"RKYS"_s}),
        kind(u"RKFP"_s, {u"RKYS"_s, u"RKHB"_s}),
        kind(u"RKSJ"_s, {u"RKN"_s, u"RKFP"_s}, true),
        kind(u"RKYF"_s, {u"RKN"_s}),
        withPartner(kind(u"CKN"_s, {})),
        kind(u"CKJH"_s, {u"CKN"_s}),
        kind(u"CKFP"_s, {u"CKN"_s}),
        kind(u"CKXJ"_s, {u"CKJH"_s, u"CKFP"_s}),
        kind(u"CKJY"_s, {u"CKXJ"_s}),
        withPartner(kind(u"CKD"_s, {u"CKN"_s, u"CKJY"_s}, true)),
        withPartner(kind(u"THN"_s, {})),
        kind(u"THWX"_s, {u"THJY"_s}),
        kind(u"THJY"_s, {u"THN"_s}),
        withPartner(kind(u"THD"_s, {u"THN"_s, u"THJY"_s}, true)),
        kind(u"THSJ"_s, {u"THD"_s}),
        move(u"THCC"_s, {u"THJY"_s}, false),
        pd,
        cp,
        withQuantity(kind(u"YK"_s, {u"PD"_s, u"CP"_s}, true), Q::NotZero),
        withQuantity(kind(u"TZ"_s, {}, true), Q::NotZero),
        move(u"YW"_s, {}, false),
        move(u"YC"_s, {}, true),
    };
}

const QList<BillKind> &kinds()
{
    // Built on the first call, so it is filled whenever someone asks, even during static
    // initialisation.
    static const QList<BillKind> all = makeKinds();
    return all;
}

} // namespace

// A quantity of -3 passes only NotZero, and 0 passes only NotNegative. Positive leaves the switch
// for the last return.
QString QuantityProblem(BillKind::Quantity rule, int qty)
{
    switch (rule) {
    case BillKind::Quantity::NotNegative:
        return qty < 0 ? u"数量不能小于零。"_s : QString();
    case BillKind::Quantity::NotZero:
        return qty == 0 ? u"数量不能为零。"_s : QString();
    case BillKind::Quantity::Positive:
        break;
    }
    return qty <= 0 ? u"数量必须大于零。"_s : QString();
}

namespace BillKinds {

BillKind Find(const QString &code)
{
    for (const BillKind &k : kinds())
        if (k.code == code)
            return k;
    // An unknown code is not reported: the result carries that code with the defaults, so its
    // quantity must be positive and voidableWhenApproved() is true.
    return kind(code, {});
}

QStringList All()
{
    QStringList codes;
    for (const BillKind &k : kinds())
        codes.append(k.code);
    return codes;
}

} // namespace BillKinds
