#include "peers/modules/WmsReports/ReportManagerForm.h"

#include "peers/modules/kit/FormMessages.h"
#include "peers/modules/kit/GridOutput.h"
#include "peers/modules/kit/GridTable.h"
#include "peers/modules/kit/GridView.h"
#include "peers/modules/kit/RowsModel.h"
#include "peers/modules/kit/ServerCalls.h"
#include "sdk/ModuleForm.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>

using namespace Qt::StringLiterals;

TWMSReportManagerFrm::TWMSReportManagerFrm(QWidget *owner)
    : TWmsForm(owner, u"报表分析管理器"_s)
    , m_reports(new TRowsModel(this))
    , m_result(new TRowsModel(this))
    , m_reportView(new TGridView(this, u"gridReports"_s, m_reports))
    , m_resultView(new TGridView(this, u"gridResult"_s, m_result))
    , m_status(new QLabel(this))
{
    m_status->setObjectName(u"lblStatus"_s);
    m_result->setNullNumbersAsZero(true);
    auto *buttons = new QHBoxLayout;
    const auto button = [&](const QString &name, const QString &text, void (TWMSReportManagerFrm::*slot)()) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, [this, slot] { Guarded(this, [&] { (this->*slot)(); }); });
        buttons->addWidget(b);
    };
    button(u"btnPrint"_s, u"打印"_s, &TWMSReportManagerFrm::Print);
    button(u"btnExport"_s, u"导出CSV"_s, &TWMSReportManagerFrm::Export);
    connect(m_reportView->grid()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { Guarded(this, [this] { RunReport(); }); });

    buttons->addStretch();
    buttons->addWidget(m_status);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_reportView);
    split->addWidget(m_resultView);
    split->setStretchFactor(1, 2);
    body()->addLayout(buttons);
    body()->addWidget(split, 1);
    NameAfterClass();
    WmsShowAsMdiChild(this);
}

void TWMSReportManagerFrm::LoadReports()
{
    ShowSysInfo();
    WmsRows rows;
    if (!ServerCalls::Select(
            this, u"select ReportDM, ReportMC, Remark from WMS_Report order by ReportDM"_s, rows))
        return;
    m_reports->Load(rows);
    m_reportView->grid()->hideColumn(0);
    m_reportView->RowsLoaded();
    if (m_reports->rowCount() > 0)
        m_reportView->grid()->selectRow(0);
}

void TWMSReportManagerFrm::RunReport()
{
    const int row = m_reportView->CurrentSourceRow();
    const IWmsServerLink *link = ServerCalls::LinkOrSay(this);
    if (!link)
        return;
    WmsRows report;
    if (!ServerCalls::Select(this,
                             u"select ReportSQL from WMS_Report where ReportDM = %1"_s.arg(
                                 link->QuotedStr(m_reports->Value(row, u"ReportDM"_s).toString())),
                             report) ||
        report.rows.isEmpty())
        return;
    WmsRows rows;
    if (!ServerCalls::Select(this, report.rows.first().value(0).toString(), rows))
        return;
    m_reportName = m_reports->Value(row, u"ReportMC"_s).toString();
    m_result->Load(rows);
    m_resultView->RowsLoaded();
    m_status->setText(u"%1：共 %2 行"_s.arg(m_reportName, QString::number(rows.rows.size())));
}

void TWMSReportManagerFrm::Export()
{
    if (m_result->columnCount() == 0) {
        FormMessages::ShowInfo(this, u"请先选择要导出的报表。"_s);
        return;
    }
    ExportCsv(this, m_reportName, *m_resultView);
}

void TWMSReportManagerFrm::Print()
{
    if (m_result->columnCount() == 0) {
        FormMessages::ShowInfo(this, u"请先选择要打印的报表。"_s);
        return;
    }
    PrintWithPreview(this, ListPrintout(m_reportName, *m_resultView));
}
