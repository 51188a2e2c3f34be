#include "peers/modules/kit/DocumentForm.h"

#include "peers/modules/kit/FormMessages.h"
#include "peers/modules/kit/GridTable.h"
#include "peers/modules/kit/GridView.h"
#include "peers/modules/kit/RowsModel.h"
#include "peers/modules/kit/ServerCalls.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QDateEdit *makeDate(QWidget *parent, const QString &name, QDate date)
{
    auto *edit = new QDateEdit(date, parent);
    edit->setObjectName(name);
    edit->setDisplayFormat(u"yyyy-MM-dd"_s);
    edit->setCalendarPopup(true);
    return edit;
}

// A local day's start as the server stores times (UTC text).
QString ServerTime(QDate day)
{
    return day.startOfDay().toUTC().toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

} // namespace

TDocumentForm::TDocumentForm(QWidget *owner, const QString &caption, const QString &billType)
    : TWmsForm(owner, caption)
    , m_billType(billType)
    , m_begin(makeDate(this, u"dtpBegin"_s, QDate::currentDate().addDays(-30)))
    , m_end(makeDate(this, u"dtpEnd"_s, QDate::currentDate()))
    , m_bills(new TRowsModel(this))
    , m_lines(new TRowsModel(this))
    , m_billView(new TGridView(this, u"gridBills"_s, m_bills))
    , m_lineView(new TGridView(this, u"gridDetail"_s, m_lines))
    , m_status(new QLabel(this))
{
    m_status->setObjectName(u"lblStatus"_s);
    auto *query = new QPushButton(u"查询"_s, this);
    query->setObjectName(u"btnQuery"_s);
    connect(query, &QPushButton::clicked, this, [this] { Guarded(this, [this] { Query(); }); });
    m_billView->OfferStateFilter();
    connect(m_billView->grid()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { Guarded(this, [this] { ShowDetail(); }); });

    auto *filter = new QHBoxLayout;
    filter->addWidget(new QLabel(u"开始日期："_s, this));
    filter->addWidget(m_begin);
    filter->addWidget(new QLabel(u"结束日期："_s, this));
    filter->addWidget(m_end);
    filter->addWidget(query);
    filter->addStretch();
    filter->addWidget(m_status);

    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_billView);
    auto *lines = new QWidget(split);
    auto *linesLayout = new QVBoxLayout(lines);
    linesLayout->setContentsMargins(0, 0, 0, 0);
    linesLayout->addWidget(new QLabel(u"单据明细"_s, lines));
    linesLayout->addWidget(m_lineView);
    split->addWidget(lines);
    body()->addLayout(filter);
    body()->addWidget(split, 1);
}

void TDocumentForm::Query()
{
    ShowSysInfo();
    if (m_end->date() < m_begin->date()) {
        FormMessages::ShowError(this, u"结束日期不能早于开始日期。"_s);
        return;
    }
    const IWmsServerLink *link = ServerCalls::LinkOrSay(this);
    if (!link)
        return;
    const QString sql =
        u"select BillNo, BillDate, CKDM, CKMC, State, OpName, Remark from WMS_BillHead"
        " where BillType = %1 and BillDate >= %2 and BillDate < %3 order by BillDate, BillNo"_s.arg(
            link->QuotedStr(m_billType), link->QuotedStr(ServerTime(m_begin->date())),
            link->QuotedStr(ServerTime(m_end->date().addDays(1))));
    WmsRows rows;
    if (!ServerCalls::Select(this, sql, rows))
        return;
    m_bills->Load(rows);
    m_billView->RowsLoaded();
    m_status->setText(u"共 %1 张单据"_s.arg(rows.rows.size()));
    if (m_billView->grid()->model()->rowCount() > 0)
        m_billView->grid()->selectRow(0);
    else
        m_lines->Load({});
}

void TDocumentForm::ShowDetail()
{
    const QString billNo = m_bills->Value(m_billView->CurrentSourceRow(), u"BillNo"_s).toString();
    const IWmsServerLink *link = ServerCalls::LinkOrSay(this);
    if (!link)
        return;
    WmsRows rows;
    if (!ServerCalls::Select(
            this,
            u"select RowNo, SPDM, SPMC, Guige1MC, Guige2MC, KWDM, Qty from "
            "WMS_BillDetail where BillNo = %1 order by RowNo"_s.arg(link->QuotedStr(billNo)),
            rows))
        return;
    m_lines->Load(rows);
    m_lineView->RowsLoaded();
}
