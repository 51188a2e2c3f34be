#include "peers/modules/WmsReports/ReportManagerForm.h"

#include "peers/modules/WmsReports/CsvText.h"
#include "peers/modules/kit/FormMessages.h"
#include "peers/modules/kit/Grids.h"
#include "peers/modules/kit/RowsModel.h"
#include "peers/modules/kit/ServerCalls.h"
#include "sdk/ModuleForm.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableView>

using namespace Qt::StringLiterals;

TWMSReportManagerFrm::TWMSReportManagerFrm(QWidget *owner)
    : TWmsForm(owner, u"报表分析管理器"_s)
    , m_reports(new TRowsModel(this))
    , m_result(new TRowsModel(this))
    , m_reportGrid(MakeGrid(this, u"gridReports"_s, m_reports))
    , m_resultGrid(MakeGrid(this, u"gridResult"_s, m_result))
    , m_status(new QLabel(this))
{
    m_status->setObjectName(u"lblStatus"_s);
    auto *exportButton = new QPushButton(u"导出CSV"_s, this);
    exportButton->setObjectName(u"btnExport"_s);
    connect(exportButton, &QPushButton::clicked, this,
            [this] { Guarded(this, [this] { Export(); }); });
    connect(m_reportGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { Guarded(this, [this] { RunReport(); }); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(exportButton);
    buttons->addStretch();
    buttons->addWidget(m_status);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_reportGrid);
    split->addWidget(m_resultGrid);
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
    m_reportGrid->hideColumn(0);
    FitColumns(m_reportGrid);
    if (m_reports->rowCount() > 0)
        m_reportGrid->selectRow(0);
}

void TWMSReportManagerFrm::RunReport()
{
    const int row = m_reportGrid->currentIndex().row();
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
    FitColumns(m_resultGrid);
    m_status->setText(u"%1：共 %2 行"_s.arg(m_reportName, QString::number(rows.rows.size())));
}

void TWMSReportManagerFrm::Export()
{
    if (m_result->columnCount() == 0) {
        FormMessages::ShowInfo(this, u"请先选择要导出的报表。"_s);
        return;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    auto *dialog = new QFileDialog(
        this, u"导出报表"_s, QDir(folder).filePath(m_reportName + u".csv"_s), u"CSV文件 (*.csv)"_s);
    dialog->setObjectName(u"dlgExport"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(u"csv"_s);
    dialog->setLabelText(QFileDialog::LookIn, u"保存位置："_s);
    dialog->setLabelText(QFileDialog::FileName, u"文件名："_s);
    dialog->setLabelText(QFileDialog::FileType, u"文件类型："_s);
    dialog->setLabelText(QFileDialog::Accept, u"保存"_s);
    dialog->setLabelText(QFileDialog::Reject, u"取消"_s);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString &file) { Guarded(this, [&] { ExportTo(file); }); });
    dialog->open();
}

void TWMSReportManagerFrm::ExportTo(const QString &fileName)
{
    QStringList header;
    for (int c = 0; c < m_result->columnCount(); ++c)
        header.append(m_result->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    QList<QStringList> rows;
    for (int r = 0; r < m_result->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < m_result->columnCount(); ++c)
            row.append(m_result->Text(r, c));
        rows.append(row);
    }
    QSaveFile file(fileName);
    // Unbuffered, so that a failed write is seen before the commit replaces the old file.
    const QByteArray csv = CsvText(header, rows);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(csv) != csv.size() ||
        !file.commit()) {
        FormMessages::ShowError(this,
                                u"无法写入文件 %1，请检查文件夹是否存在、是否有写入权限。"_s.arg(
                                    QDir::toNativeSeparators(fileName)));
        return;
    }
    FormMessages::ShowInfo(
        this, u"已将“%1”的 %2 行导出到 %3。"_s.arg(m_reportName, QString::number(rows.size()),
                                                   QDir::toNativeSeparators(fileName)));
}
