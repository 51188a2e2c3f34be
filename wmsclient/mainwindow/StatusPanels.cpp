#include "wmsclient/mainwindow/StatusPanels.h"

#include "wmsclient/mainwindow/SupplierInfo.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

struct PanelDef {
    int width;
    QString text;
};

QList<PanelDef> panelDefs()
{
    const SupplierInfo supplier = ReadSupplierInfo();
    return {
        {200, u"使用者："_s},   {50, u"版本"_s},     {50, u"1.0"_s},
        {50, u"操作员"_s},      {50, u"opid"_s},     {50, u"供应商"_s},
        {200, supplier.name}, {60, u"售后电话"_s}, {100, supplier.phone},
        {55, u"当前状态"_s},    {50, u"系统已经连接。。。"_s},
    };
}

} // namespace

double TStatusPanels::widthScale() const
{
    // The widths were laid out for a font in which an operator's name of five characters
    // ("系统管理员") fills the 50-pixel name panel; a larger font widens every panel alike.
    constexpr int namePanel = 50;
    const int margins = 2 * 2 + 4; // a sunken panel's frame and the label's text margin
    const int needed = fontMetrics().horizontalAdvance(u"系统管理员"_s) + margins;
    return qMax(1.0, double(needed) / namePanel);
}

TStatusPanels::TStatusPanels(QWidget *parent)
    : QStatusBar(parent)
{
    setObjectName(u"stat1"_s);
    setSizeGripEnabled(false);
    const QList<PanelDef> defs = panelDefs();
    const double scale = widthScale();
    for (int i = 0; i < defs.size(); ++i) {
        auto *label = new QLabel(defs[i].text, this);
        label->setObjectName(u"stat1Panel%1"_s.arg(i));
        const int width = qRound(defs[i].width * scale);
        // The last panel runs to the right edge of the bar, so the live state is never cut.
        const bool last = i == defs.size() - 1;
        if (last)
            label->setMinimumWidth(width);
        else
            label->setFixedWidth(width);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        // Like a status panel: text that does not fit is cut, never wrapped.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(false);
        addWidget(label, last ? 1 : 0);
        m_panels.append(label);
    }
}

QString TStatusPanels::panelText(int index) const { return m_panels.at(index)->text(); }

void TStatusPanels::setPanelText(int index, const QString &text)
{
    m_panels.at(index)->setText(text);
}
