#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;
class TDataSet;
class TWarehouseListModel;

// "欢迎设置我的当前仓库": the warehouses the operator may choose, one of them marked; "保存"
// makes the marked one current and the operator's default.
class TMyDefCKDMFrm final : public QDialog {
    Q_OBJECT
public:
    explicit TMyDefCKDMFrm(QWidget *owner = nullptr);
    ~TMyDefCKDMFrm() override;

    QLabel *RzLabel5;
    QTableView *DBGridEh1;
    QPushButton *RzBitBtn2;
    QPushButton *RzBitBtn1;
    TDataSet *dx_main;
    TDataSet *cds;
    TDataSet *cds_main;

    // Fills the list. An error shows its text and returns false.
    bool FormShow();
    // Marks the current row of the grid.
    void DBGridEh1DblClick();
    // Stores the marked warehouse.
    void RzBitBtn2Click();

    void CentreOn(const QWidget &mainWindow);

private:
    void fill();
    void markOnly(const QString &code);

    TWarehouseListModel *m_model;
};
