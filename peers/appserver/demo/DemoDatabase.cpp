#include "peers/appserver/demo/DemoDatabase.h"

#include "peers/appserver/demo/DemoGoods.h"
#include "peers/appserver/demo/DemoStore.h"
#include "peers/appserver/sql/SqlFailure.h"
#include "platform/AnsiCodec.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>

using namespace Qt::StringLiterals;

// The script is a resource of this static library: it must be registered by hand.
static void initDemoResources()
{
    Q_INIT_RESOURCE(appserver);
}

namespace {

// The digest the client compares: MD5 of the text's GBK bytes, lower-case hexadecimal.
QByteArray passwordDigest(const QString &password)
{
    return QCryptographicHash::hash(Ansi::encode(password), QCryptographicHash::Md5).toHex();
}

// Each demo operator starts with its operator number as password.
void setDemoPasswords(DemoStore &store)
{
    for (const QStringList &row : store.rows("select OpID from Users where PASSWORD is null"))
        store.exec("update Users set PASSWORD = $1 where OpID = $2",
                   {QString::fromLatin1(passwordDigest(row.value(0))), row.value(0)});
}

struct BillDay {
    const char *seq;
    int daysBack;
    int hour;
    const char *ckdm, *ckmc, *state, *opId, *opName, *remark;
};

// Four documents of every kind in every state, dated back from today (UTC), so that the
// forms' default range (the last 30 days) shows three of them.
const BillDay billDays[] = {
    {"001", 45, 9, "CK02", "成品二号仓", "已审核", "admin", "系统管理员", "（上月）"},
    {"002", 10, 10, "CK01", "成品一号仓", "已审核", "op1", "张晓明", ""},
    {"003", 3, 14, "CK01", "成品一号仓", "已作废", "op1", "张晓明", "（已作废）"},
    {"004", 1, 16, "CK02", "成品二号仓", "新建", "admin", "系统管理员", "（待审核）"},
};

// The kind a document of the first kind is made from, for the demo's chains.
const char *const sources[][2] = {
    {"RKYS", "RKN"}, {"RKHB", "RKYS"}, {"RKFP", "RKYS"}, {"RKSJ", "RKN"},  {"RKYF", "RKN"},
    {"CKJH", "CKN"}, {"CKFP", "CKN"},  {"CKXJ", "CKJH"}, {"CKJY", "CKXJ"}, {"CKD", "CKN"},
    {"THJY", "THN"}, {"THWX", "THJY"}, {"THD", "THN"},   {"THSJ", "THD"},  {"THCC", "THJY"},
};

QString sourceKind(const QString &kind)
{
    for (const auto &pair : sources)
        if (kind == QLatin1StringView(pair[0]))
            return QString::fromLatin1(pair[1]);
    return {};
}

QString billNumber(const QString &kind, QDate date, const char *seq)
{
    return kind + date.toString(u"yyyyMMdd"_s) + QLatin1StringView(seq);
}

// An empty value is stored as null.
void addHead(DemoStore &store, const QStringList &values)
{
    QVariantList params;
    for (const QString &value : values)
        params.append(value.isEmpty() ? QVariant() : QVariant(value));
    store.exec("insert into WMS_BillHead (BillNo, BillType, BillDate, CKDM, CKMC, ToCKDM, "
               "ToCKMC, SourceBillNo, State, OpID, OpName, ApproveOpID, ApproveOpName, "
               "ApproveTime, Remark) values ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, "
               "$13, $14, $15)",
               params);
}

// The opening stock: one approved adjustment per warehouse, before every other document.
void addOpeningBills(DemoStore &store, QDate today)
{
    const QDate date = today.addDays(-46);
    const QString time = date.toString(u"yyyy-MM-dd"_s) + u" 08:00:00"_s;
    const char *const warehouses[][3] = {
        {"001", "CK01", "成品一号仓"}, {"002", "CK02", "成品二号仓"}, {"003", "CK03", "退货仓"}};
    for (const auto &w : warehouses)
        addHead(store, {billNumber(u"TZ"_s, date, w[0]), u"TZ"_s, time, QString::fromUtf8(w[1]),
                        QString::fromUtf8(w[2]), {}, {}, {}, u"已审核"_s, u"admin"_s,
                        u"系统管理员"_s, u"admin"_s, u"系统管理员"_s, time, u"期初库存"_s});
}

void addBills(DemoStore &store)
{
    const QDate today = QDateTime::currentDateTimeUtc().date();
    addOpeningBills(store, today);
    const QList<QStringList> types = store.rows("select BillType, BillTypeMC from WMS_BillType");
    for (const QStringList &type : types) {
        const QString &kind = type[0];
        for (const BillDay &day : billDays) {
            const QDate date = today.addDays(-day.daysBack);
            const QString time =
                date.toString(u"yyyy-MM-dd"_s) + u" %1:00:00"_s.arg(day.hour, 2, 10, QChar(u'0'));
            const QString state = QString::fromUtf8(day.state);
            const bool approved = state == u"已审核"_s;
            const QString ckdm = QString::fromUtf8(day.ckdm);
            const bool toCk01 = ckdm == u"CK02"_s;
            // A document of a kind with a source comes from the source kind's document of the
            // same warehouse that was approved first.
            const QString source = sourceKind(kind);
            const QString sourceNo =
                source.isEmpty()
                    ? QString()
                    : billNumber(source, today.addDays(toCk01 ? -45 : -10), toCk01 ? "001" : "002");
            const bool warehouseMove = kind == u"YC"_s;
            addHead(store, {billNumber(kind, date, day.seq), kind, time, ckdm,
                            QString::fromUtf8(day.ckmc),
                            warehouseMove ? (toCk01 ? u"CK01"_s : u"CK02"_s) : QString(),
                            warehouseMove ? (toCk01 ? u"成品一号仓"_s : u"成品二号仓"_s) : QString(),
                            sourceNo, state, QString::fromUtf8(day.opId),
                            QString::fromUtf8(day.opName), approved ? QString::fromUtf8(day.opId) : QString(),
                            approved ? QString::fromUtf8(day.opName) : QString(),
                            approved ? time : QString(), type[1] + QString::fromUtf8(day.remark)});
        }
    }
    // Three lines per document, at locations of its warehouse; a move goes to a location of
    // the target warehouse. The opening stock holds 200 of each.
    store.exec(
        "insert into WMS_BillDetail (BillNo, RowNo, SPDM, SPMC, Guige1MC, Guige2MC, KWDM, ToKWDM, "
        "Qty) "
        "select h.BillNo, g.RowNo, g.SPDM, g.SPMC, g.Guige1MC, g.Guige2MC, g.KWDM, "
        "case when t.ToSign <> 0 then (case when coalesce(h.ToCKDM, h.CKDM) = 'CK01' "
        "then 'A2-01-01' else 'B1-01-02' end) end, "
        "case when h.Remark = '期初库存' then 200 when h.BillType = 'YK' and g.RowNo = 2 "
        "then -g.Qty else g.Qty end "
        "from WMS_BillHead h join WMS_BillType t on t.BillType = h.BillType join ("
        "select 'CK01' as CKDM, 1 as RowNo, 'JX2300000-01-M' as SPDM, '休闲T恤' as SPMC, "
        "'黑色' as Guige1MC, 'M(160/84A)' as Guige2MC, 'A1-01-01' as KWDM, 20 as Qty "
        "union all select 'CK01', 2, 'JX2400001-03-L', '修身衬衫', '藏青', 'L(165/88A)', "
        "'A1-02-01', 12 "
        "union all select 'CK01', 3, 'JX2300000-02-M', '休闲T恤', '白色', 'M(160/84A)', "
        "'A1-01-02', 6 "
        "union all select 'CK02', 1, 'JX2500002-04-XL', '宽松卫衣', '浅灰', 'XL(170/92A)', "
        "'B1-01-01', 20 "
        "union all select 'CK02', 2, 'JX2500002-05-M', '宽松卫衣', '酒红', 'M(160/84A)', "
        "'B1-01-01', 12 "
        "union all select 'CK02', 3, 'JX2300003-06-L', '经典针织衫', '卡其', 'L(165/88A)', "
        "'B1-01-01', 6 "
        "union all select 'CK03', 1, 'JX2300000-01-S', '休闲T恤', '黑色', 'S(155/80A)', "
        "'C1-01-01', 20 "
        "union all select 'CK03', 2, 'JX2400004-03-XXL', '简约牛仔裤', '藏青', 'XXL(175/96A)', "
        "'C1-01-01', 12) g on g.CKDM = h.CKDM",
        {});
    // The numbers given so far, and the stock the approved documents give.
    store.exec("insert into WMS_BillNumber (Prefix, LastNo) "
               "select substr(BillNo, 1, length(BillNo) - 3), "
               "max(cast(substr(BillNo, length(BillNo) - 2) as int)) from WMS_BillHead "
               "group by substr(BillNo, 1, length(BillNo) - 3)",
               {});
    store.exec("insert into WMS_Stock (CKDM, KWDM, SPDM, SPMC, Guige1MC, Guige2MC, Qty) "
               "select CKDM, KWDM, SPDM, SPMC, Guige1MC, Guige2MC, Qty from WMS_StockExpected "
               "where Qty <> 0",
               {});
}

} // namespace

QByteArray DemoDatabase::script(const QString &name)
{
    initDemoResources();
    QFile file(u":/appserver/"_s + name);
    if (!file.open(QIODevice::ReadOnly))
        throw SqlFailure(u"the demo script is missing from the program"_s);
    return file.readAll();
}

void DemoDatabase::load(DemoStore &store, int goods)
{
    store.script(script(u"demo.sql"_s));
    setDemoPasswords(store);
    addBills(store);
    DemoGoods::generate(store, goods);
}

QStringList DemoDatabase::upgrade(DemoStore &store)
{
    // Columns declared in demo.sql since demo databases were first made, oldest first.
    struct Added {
        const char *table, *column, *type;
    };
    static constexpr Added added[] = {
        {"SYS_BillLock", "SessionID", "varchar(40)"},
    };
    QStringList done;
    for (const Added &a : added) {
        const QStringList columns = store.columns(a.table);
        // A table an older build did not have at all is not made here.
        if (columns.isEmpty() || columns.contains(QLatin1StringView(a.column), Qt::CaseInsensitive))
            continue;
        store.addColumn(a.table, a.column, a.type);
        done.append(QLatin1StringView(a.table) + u'.' + QLatin1StringView(a.column));
    }
    return done;
}
