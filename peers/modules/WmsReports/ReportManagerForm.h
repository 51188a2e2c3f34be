#pragma once

#include "peers/modules/kit/WmsForm.h"

class QLabel;
class QPushButton;
class TGridView;
class TReportParams;
class TRowsModel;

// The report manager: the demo's reports, the chosen one run into a grid, printed and
// exported to CSV as the grid shows it.
class TWMSReportManagerFrm final : public TWmsForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TWMSReportManagerFrm(QWidget *owner);

    void LoadReports();
    // The chosen report: its statement and the fields of its parameters, then its rows.
    void ChooseReport();
    // "查询": the chosen report with the parameters as they are.
    void RunReport();
    // Ask for the file in a dialog (objectName "dlgExport", "dlgPrint" where there is no
    // printer), then write it.
    void Export();
    void Print();

protected:
    void FirstShow() override { LoadReports(); }

private:
    TRowsModel *m_reports;
    TRowsModel *m_result;
    TGridView *m_reportView;
    TGridView *m_resultView;
    QLabel *m_status;
    TReportParams *m_params;
    QPushButton *m_run;
    QString m_reportName;
    QString m_reportSql;
};
