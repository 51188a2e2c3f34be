#pragma once

#include "peers/modules/kit/WmsForm.h"

class QChartView;

// The manager chart: stock by warehouse as bars. Closing it minimises it; closing the icon
// closes it.
class TWMSMgrChartManagerFrm final : public TWmsForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TWMSMgrChartManagerFrm(QWidget *owner);

    void Reload();

protected:
    void FirstShow() override { Reload(); }

private:
    QChartView *m_view;
};
