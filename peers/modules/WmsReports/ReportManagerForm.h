#pragma once

#include "peers/modules/kit/WmsForm.h"

class QFileDialog;
class QLabel;
class QTableView;
class TRowsModel;

// The report manager: the demo's reports, the chosen one run into a grid and exported to CSV.
class TWMSReportManagerFrm final : public TWmsForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TWMSReportManagerFrm(QWidget *owner);

    void LoadReports();
    void RunReport();
    // Asks for the file in a dialog (objectName "dlgExport"), then writes it.
    void Export();
    void ExportTo(const QString &fileName);

protected:
    void FirstShow() override { LoadReports(); }

private:
    TRowsModel *m_reports;
    TRowsModel *m_result;
    QTableView *m_reportGrid;
    QTableView *m_resultGrid;
    QLabel *m_status;
    QString m_reportName;
};
