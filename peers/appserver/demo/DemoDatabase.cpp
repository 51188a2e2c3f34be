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
    const char *ckdm, *ckmc, *state, *opName, *remark;
};

// Four documents of every type, dated back from today (UTC), so that the forms' default
// range (the last 30 days) shows three of them.
const BillDay billDays[] = {
    {"001", 45, 9, "CK02", "成品二号仓", "已审核", "系统管理员", "（上月）"},
    {"002", 10, 10, "CK01", "成品一号仓", "已审核", "张晓明", ""},
    {"003", 3, 14, "CK01", "成品一号仓", "已审核", "张晓明", ""},
    {"004", 1, 16, "CK02", "成品二号仓", "未审核", "系统管理员", "（待审核）"},
};

void addBills(DemoStore &store)
{
    const QDate today = QDateTime::currentDateTimeUtc().date();
    const QList<QStringList> types = store.rows("select BillType, BillTypeMC from WMS_BillType");
    for (const QStringList &type : types) {
        for (const BillDay &day : billDays) {
            const QDate date = today.addDays(-day.daysBack);
            const QString billNo =
                type[0] + date.toString(u"yyyyMMdd"_s) + QLatin1StringView(day.seq);
            const QString billDate =
                date.toString(u"yyyy-MM-dd"_s) + u" %1:00:00"_s.arg(day.hour, 2, 10, QChar(u'0'));
            store.exec("insert into WMS_BillHead values ($1, $2, $3, $4, $5, $6, $7, $8)",
                       {billNo, type[0], billDate, QString::fromUtf8(day.ckdm),
                        QString::fromUtf8(day.ckmc), QString::fromUtf8(day.state),
                        QString::fromUtf8(day.opName), type[1] + QString::fromUtf8(day.remark)});
        }
    }
    // Three lines per document; the quantities differ with the document's last digit.
    store.exec(
        "insert into WMS_BillDetail "
        "select row_number() over (order by h.BillNo, g.RowNo), h.BillNo, g.RowNo, g.SPDM, g.SPMC, "
        "g.Guige1MC, g.Guige2MC, g.KWDM, g.Qty + 10 * cast(substr(h.BillNo, length(h.BillNo)) as "
        "int) "
        "from WMS_BillHead h cross join ("
        "select 1 as RowNo, 'JX2300000-01-M' as SPDM, '休闲T恤' as SPMC, '黑色' as Guige1MC, "
        "'M(160/84A)' as Guige2MC, 'A1-01-01' as KWDM, 20 as Qty "
        "union all select 2, 'JX2400001-03-L', '修身衬衫', '藏青', 'L(165/88A)', 'A1-02-01', 12 "
        "union all select 3, 'JX2500002-04-XL', '宽松卫衣', '浅灰', 'XL(170/92A)', 'B1-01-01', 6) "
        "g",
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
