/*
 * Shows the stock in the upper pane and its differences from the documents in the lower one. Both
 * panes are filled the same way: a select fills WmsRows, the model loads them, the view is told
 * through RowsLoaded and a label gets the summary. When a select fails, the pane keeps its earlier
 * rows and text. Repair starts with a new Check, asks for consent, sends the batch and checks
 * again.
 */
#include "peers/modules/WmsStock/StockQueryForm.h"

#include "peers/modules/WmsStock/StockCheck.h"
#include "peers/modules/kit/FormMessages.h"
#include "peers/modules/kit/GridView.h"
#include "peers/modules/kit/RowsModel.h"
#include "peers/modules/kit/ServerCalls.h"
#include "sdk/ModuleForm.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QPushButton *makeButton(QWidget *form, const QString &name, const QString &text)
{
    auto *button = new QPushButton(text, form);
    button->setObjectName(name);
    return button;
}

// The stock rows of each view: every place, totals per goods, totals per location. The
// warehouse is not the first column, so that the grid offers its current-warehouse filter.
const QString stockQueries[] = {
    u"select c.CKMC, s.CKDM, s.KWDM, s.SPDM, s.SPMC, s.Guige1MC, s.Guige2MC, s.Qty from "
    "WMS_Stock s left join CD_CK c on c.CKDM = s.CKDM where s.Qty <> 0 order by s.CKDM, s.KWDM, "
    "s.SPDM"_s,
    u"select s.SPDM, s.CKDM, max(s.SPMC) as SPMC, max(s.Guige1MC) as Guige1MC, max(s.Guige2MC) "
    "as Guige2MC, sum(s.Qty) as Qty from WMS_Stock s where s.Qty <> 0 group by s.CKDM, s.SPDM "
    "order by s.CKDM, s.SPDM"_s,
    u"select s.KWDM, s.CKDM, count(*) as GoodsCount, sum(s.Qty) as Qty from WMS_Stock s where "
    "s.Qty <> 0 group by s.CKDM, s.KWDM order by s.CKDM, s.KWDM"_s,
};

} // namespace

// The views take the models as arguments, so the models must stay declared before the views in the
// class: members are initialised in that order.
TUpdateKWItemList::TUpdateKWItemList(QWidget *owner)
    : TWmsForm(owner, u"系统一致性维护"_s)
    , m_totals(new QComboBox(this))
    , m_stock(new TRowsModel(this))
    , m_differences(new TRowsModel(this))
    , m_stockView(new TGridView(this, u"gridStock"_s, m_stock))
    , m_differenceView(new TGridView(this, u"gridDiff"_s, m_differences))
    , m_stockStatus(new QLabel(this))
    , m_checkStatus(new QLabel(this))
{
    m_totals->setObjectName(u"cbTotals"_s);
    // The position of an entry is the index into stockQueries, so both must keep the same order.
    m_totals->addItems({u"库存明细"_s, u"按商品汇总"_s, u"按库位汇总"_s});
    m_stockStatus->setObjectName(u"lblStatus"_s);
    m_checkStatus->setObjectName(u"lblCheck"_s);
    auto *query = makeButton(this, u"btnQuery"_s, u"查询"_s);
    auto *check = makeButton(this, u"btnCheck"_s, u"一致性检查"_s);
    auto *repair = makeButton(this, u"btnRepair"_s, u"修复差异"_s);
    connect(query, &QPushButton::clicked, this, [this] { Guarded(this, [this] { Query(); }); });
    // Connected only after addItems: the first entry moves the current index from -1 to 0, which
    // would otherwise run Query while the form is still being built.
    connect(m_totals, &QComboBox::currentIndexChanged, this,
            [this] { Guarded(this, [this] { Query(); }); });
    connect(check, &QPushButton::clicked, this, [this] { Guarded(this, [this] { Check(); }); });
    connect(repair, &QPushButton::clicked, this, [this] { Guarded(this, [this] { Repair(); }); });

    auto *stockBar = new QHBoxLayout;
    stockBar->addWidget(new QLabel(u"查看："_s, this));
    stockBar->addWidget(m_totals);
    stockBar->addWidget(query);
    stockBar->addStretch();
    stockBar->addWidget(m_stockStatus);
    auto *checkBar = new QHBoxLayout;
    checkBar->addWidget(check);
    checkBar->addWidget(repair);
    checkBar->addStretch();
    checkBar->addWidget(m_checkStatus);

    auto *split = new QSplitter(Qt::Vertical, this);
    addPane(split, stockBar, m_stockView);
    addPane(split, checkBar, m_differenceView);
    body()->addWidget(split, 1);
    NameAfterClass();
    WmsShowAsMdiChild(this);
}

void TUpdateKWItemList::Query()
{
    ShowSysInfo();
    WmsRows rows;
    // The clamp keeps the index inside the three queries, also for the -1 a combo box gives when
    // nothing is chosen.
    if (!ServerCalls::Select(this, stockQueries[std::clamp(m_totals->currentIndex(), 0, 2)], rows))
        return;
    m_stock->Load(rows);
    m_stockView->RowsLoaded();
    qlonglong total = 0;
    // Looked up by name because its place differs: index 7 in the detail view, 5 per goods, 3 per
    // location.
    const qsizetype qty = rows.fields.indexOf(u"Qty"_s);
    for (const QVariantList &row : rows.rows)
        total += row.value(qty).toLongLong();
    m_stockStatus->setText(u"共 %1 行，库存合计 %2"_s.arg(rows.rows.size()).arg(total));
}

void TUpdateKWItemList::Check()
{
    WmsRows rows;
    // The order is added here because Differences has none of its own, being also used as a
    // subquery in RepairBatch.
    if (!ServerCalls::Select(this, StockCheck::Differences() + u" order by CKDM, KWDM, SPDM"_s,
                             rows))
        return;
    m_differences->Load(rows);
    m_differenceView->RowsLoaded();
    m_checkStatus->setText(rows.rows.isEmpty()
                               ? u"库存与已审核单据一致。"_s
                               : u"库存与已审核单据有 %1 处不一致。"_s.arg(rows.rows.size()));
}

// Takes the warehouses from the rows of the model, each once and in row order; the set serves only
// to spot repeats. Rows for 01, 01 and 02 give the list 01, 02.
void TUpdateKWItemList::Repair()
{
    Check();
    QSet<QString> seen;
    QStringList warehouses;
    for (int r = 0; r < m_differences->rowCount(); ++r) {
        const QString ck = m_differences->Value(r, u"CKDM"_s).toString();
        if (!seen.contains(ck)) {
            seen.insert(ck);
            warehouses.append(ck);
        }
    }
    // With no differences there is nothing to ask about or to send.
    if (warehouses.isEmpty())
        return;
    // The list is captured by value, so it stays valid even if the answer comes after Repair has
    // returned. Link and user are fetched inside, as they are at the time of the answer.
    FormMessages::Ask(
        this,
        u"将为 %1 处不一致生成已审核的仓库调整单（一致性修复），使单据与现有库存相符，库存数量不变。是否继续？"_s
            .arg(m_differences->rowCount()),
        [this, warehouses] {
            const IWmsServerLink *link = ServerCalls::LinkOrSay(this);
            const TSYSINFO info = WmsSysInfo();
            BillActor actor;
            actor.opId = info.OpID;
            actor.opName = info.OpName;
            // The link is tested first because RepairBatch gets it dereferenced.
            if (!link ||
                !ServerCalls::Update(this, StockCheck::RepairBatch(*link, warehouses, actor)))
                return;
            // Reads the differences again, so the grid shows what is left after the batch.
            Check();
        });
}
