/*
 * Shows a list of stored reports beside the rows of the chosen one. Loading the list selects its
 * first row, and each change of the current row fetches that report's SQL and parameter
 * declaration and runs it at once. The run button repeats the query with the parameter values then
 * entered. Name and SQL of the chosen report are kept in members, which running, printing and
 * exporting share, so a report has to be chosen before these have anything to work on.
 */
#include "peers/modules/WmsReports/ReportManagerForm.h"

#include "peers/modules/WmsReports/ReportParams.h"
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
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TWMSReportManagerFrm::TWMSReportManagerFrm(QWidget *owner)
    : TWmsForm(owner, u"报表分析管理器"_s)
    , m_reports(new TRowsModel(this))
    , m_result(new TRowsModel(this))
    , m_reportView(new TGridView(this, u"gridReports"_s, m_reports))
    , m_resultView(new TGridView(this, u"gridResult"_s, m_result))
    , m_status(new QLabel(this))
    , m_params(new TReportParams(this))
    , m_run(new QPushButton(u"查询"_s, this))
{
    m_status->setObjectName(u"lblStatus"_s);
    m_run->setObjectName(u"btnRun"_s);
    // Hidden until a chosen report turns out to declare parameters; without any, choosing the
    // report already runs it.
    m_run->hide();
    m_params->hide();
    connect(m_run, &QPushButton::clicked, this, [this] { Guarded(this, [this] { RunReport(); }); });
    m_result->setNullNumbersAsZero(true);
    auto *buttons = new QHBoxLayout;
    const auto button = [&](const QString &name, const QString &text, void (TWMSReportManagerFrm::*slot)()) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        // The member pointer is captured by value because the parameter is gone by the time the
        // button is clicked.
        connect(b, &QPushButton::clicked, this, [this, slot] { Guarded(this, [&] { (this->*slot)(); }); });
        buttons->addWidget(b);
    };
    button(u"btnPrint"_s, u"打印"_s, &TWMSReportManagerFrm::Print);
    button(u"btnExport"_s, u"导出CSV"_s, &TWMSReportManagerFrm::Export);
    // A view gets a new selection model whenever another model is set on it, so this connection
    // holds only while the grid keeps its present model.
    connect(m_reportView->grid()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { Guarded(this, [this] { ChooseReport(); }); });

    buttons->addStretch();
    buttons->addWidget(m_status);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_reportView);
    auto *result = new QWidget(split);
    auto *resultLayout = new QVBoxLayout(result);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    auto *asked = new QHBoxLayout;
    asked->addWidget(m_params, 1);
    asked->addWidget(m_run);
    resultLayout->addLayout(asked);
    resultLayout->addWidget(m_resultView, 1);
    split->addWidget(result);
    // The list was added first, so index 1 is the result side.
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
    // Column 0 is ReportDM, the key. It is hidden only in the grid: ChooseReport still reads it
    // from the model, so it must stay in the select.
    m_reportView->grid()->hideColumn(0);
    m_reportView->RowsLoaded();
    // Moving the current row triggers ChooseReport, so the first report runs without a click.
    if (m_reports->rowCount() > 0)
        m_reportView->grid()->selectRow(0);
}

// Reads the SQL afresh from the server on each choice, so an edited report takes effect without
// reloading the list. If the report no longer exists, the select gives no rows and the previous
// choice stays.
void TWMSReportManagerFrm::ChooseReport()
{
    const int row = m_reportView->CurrentSourceRow();
    const IWmsServerLink *link = ServerCalls::LinkOrSay(this);
    if (!link || row < 0)
        return;
    WmsRows report;
    if (!ServerCalls::Select(this,
                             u"select ReportSQL, ReportParams from WMS_Report where ReportDM = %1"_s.arg(
                                 link->QuotedStr(m_reports->Value(row, u"ReportDM"_s).toString())),
                             report) ||
        report.rows.isEmpty())
        return;
    m_reportName = m_reports->Value(row, u"ReportMC"_s).toString();
    m_reportSql = report.rows.first().value(0).toString();
    // Declaring comes before the two lines below, as both the button's visibility and the way the
    // query is sent depend on whether there are parameters.
    m_params->Declare(report.rows.first().value(1).toString());
    m_run->setVisible(!m_params->IsEmpty());
    RunReport();
}

void TWMSReportManagerFrm::RunReport()
{
    if (m_reportSql.isEmpty())
        return;
    WmsRows rows;
    // Without parameters the text is sent as it stands; otherwise the values travel separately
    // from the SQL and are bound to it.
    const bool read = m_params->IsEmpty()
                          ? ServerCalls::Select(this, m_reportSql, rows)
                          : ServerCalls::SelectBound(this, m_reportSql, m_params->Values(), rows);
    if (!read)
        return;
    m_result->Load(rows);
    m_resultView->RowsLoaded();
    // Both places are filled by one arg call, so a report name containing %2 is shown as it is;
    // two chained calls would put the row count into the name.
    m_status->setText(u"%1：共 %2 行"_s.arg(m_reportName, QString::number(rows.rows.size())));
}

void TWMSReportManagerFrm::Export()
{
    // Columns are tested, not rows: a result with columns but no rows can still be exported.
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
