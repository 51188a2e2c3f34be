/*
 * Builds a window with a refresh button above a bar chart and fills it from one query that sums
 * the stock by warehouse. The constructor only lays the window out; Reload, run at the first show
 * and by the button, builds a whole new QChart and swaps it into the view. A failed query returns
 * before the swap, so the chart on display stays.
 */
#include "peers/modules/WmsCharts/ChartManagerForm.h"

#include "peers/modules/kit/FormMessages.h"
#include "peers/modules/kit/ServerCalls.h"
#include "sdk/ModuleForm.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QPushButton>
#include <QValueAxis>

using namespace Qt::StringLiterals;

TWMSMgrChartManagerFrm::TWMSMgrChartManagerFrm(QWidget *owner)
    : TWmsForm(owner, u"经理图表"_s)
    , m_view(new QChartView(this))
{
    m_view->setObjectName(u"ChartView"_s);
    m_view->setRenderHint(QPainter::Antialiasing);
    auto *refresh = new QPushButton(u"刷新"_s, this);
    refresh->setObjectName(u"btnRefresh"_s);
    connect(refresh, &QPushButton::clicked, this, [this] { Guarded(this, [this] { Reload(); }); });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(refresh);
    buttons->addStretch();
    body()->addLayout(buttons);
    body()->addWidget(m_view, 1);
    setMinimiseOnClose(true);
    NameAfterClass();
    WmsShowAsMdiChild(this);
}

void TWMSMgrChartManagerFrm::Reload()
{
    ShowSysInfo();
    WmsRows rows;
    // The left join with isnull keeps a warehouse without stock rows in the answer, as a bar of 0.
    if (!ServerCalls::Select(this,
                             u"select c.CKDM as CKDM, c.CKMC as CKMC, isnull(sum(s.Qty), 0) as Qty"
                             " from CD_CK c left join WMS_Stock s on s.CKDM = c.CKDM"
                             " group by c.CKDM, c.CKMC order by c.CKDM"_s,
                             rows))
        return;
    auto *bars = new QBarSet(u"库存数量"_s);
    QStringList warehouses;
    qreal highest = 0;
    for (const QVariantList &row : rows.rows) {
        warehouses.append(row.value(1).toString());
        const qreal qty = row.value(2).toDouble();
        bars->append(qty);
        highest = qMax(highest, qty);
    }
    auto *series = new QBarSeries;
    series->append(bars);
    series->setLabelsVisible(true);
    auto *chart = new QChart;
    chart->setTitle(u"各仓库库存数量"_s);
    chart->addSeries(series);
    auto *categories = new QBarCategoryAxis;
    categories->append(warehouses);
    chart->addAxis(categories, Qt::AlignBottom);
    series->attachAxis(categories);
    auto *values = new QValueAxis;
    // The axis ends 15% above the tallest bar: a highest quantity of 200 gives 0 to 230. Without
    // any positive quantity it ends at 1, since 0 to 0 would be an empty range.
    values->setRange(0, highest > 0 ? highest * 1.15 : 1);
    values->setLabelFormat(u"%d"_s);
    values->setTitleText(u"件"_s);
    chart->addAxis(values, Qt::AlignLeft);
    series->attachAxis(values);
    chart->legend()->hide();
    // setChart takes ownership of the new chart and releases the old one to the caller, so each
    // refresh would leak a chart without the delete after the swap.
    QChart *old = m_view->chart();
    m_view->setChart(chart);
    delete old;
}
