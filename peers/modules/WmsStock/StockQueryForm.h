#pragma once

#include "peers/modules/kit/WmsForm.h"

class QComboBox;
class QLabel;
class TGridView;
class TRowsModel;

// "系统一致性维护": the stock as it is, read-only (each place, or totals per goods or per
// location; the grid's find box and warehouse filter narrow it), and the check of the stock
// against what the approved documents give, with the repair of the differences as an
// approved adjustment.
class TUpdateKWItemList final : public TWmsForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TUpdateKWItemList(QWidget *owner);

    void Query();
    void Check();
    void Repair();

protected:
    void FirstShow() override
    {
        Query();
        Check();
    }

private:
    QComboBox *m_totals;
    TRowsModel *m_stock;
    TRowsModel *m_differences;
    TGridView *m_stockView;
    TGridView *m_differenceView;
    QLabel *m_stockStatus;
    QLabel *m_checkStatus;
};
