#include "wmsclient/mainwindow/StatusPanels.h"

#include "wmsclient/mainwindow/IdleStateTexts.h"
#include "wmsclient/mainwindow/StatusPanel.h"
#include "wmsclient/mainwindow/SupplierInfo.h"

#include <algorithm>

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
        {200, u"使用者："_s},
        {50, u"版本"_s},
        {50, u"1.0"_s},
        {50, u"操作员"_s},
        {50, u"opid"_s},
        {50, u"供应商"_s},
        {200, supplier.name},
        {60, u"售后电话"_s},
        {100, supplier.phone},
        {55, u"当前状态"_s},
        {50, IdleStateText::connected()},
    };
}

// The panel a name of five characters must fit, and its designed width.
constexpr int kNamePanel = 4;
constexpr int kNamePanelWidth = 50;
// Panels that give way on a narrow bar, least important first: the supplier's name and
// telephone (both also on the desktop's footer), then the customer company.
constexpr int kGiveWay[] = {6, 8, 0};
// The narrowest a panel that gives way becomes, in designed pixels.
constexpr int kGiveWayMinimum = 50;
constexpr int kSpacing = 2;

} // namespace

// The one widget of the bar: it places the panels itself, so that which panel gives way on
// a narrow bar is decided here and not by the layout's even sharing.
class TStatusPanelRow final : public QWidget {
public:
    explicit TStatusPanelRow(TStatusPanels *bar)
        : QWidget(bar)
        , m_bar(bar)
    {
    }

    QSize sizeHint() const override
    {
        int width = 0;
        for (int i = 0; i < m_bar->panelCount(); ++i)
            width += m_bar->preferredWidth(i) + kSpacing;
        return {width, rowHeight()};
    }
    QSize minimumSizeHint() const override { return {0, rowHeight()}; }

protected:
    void resizeEvent(QResizeEvent *) override { m_bar->placePanels(width()); }

private:
    int rowHeight() const
    {
        int height = 0;
        for (int i = 0; i < m_bar->panelCount(); ++i)
            height = qMax(height, m_bar->panel(i)->sizeHint().height());
        return height;
    }

    TStatusPanels *m_bar;
};

TStatusPanels::TStatusPanels(QWidget *parent)
    : QStatusBar(parent)
    , m_row(new TStatusPanelRow(this))
{
    setObjectName(u"stat1"_s);
    setSizeGripEnabled(false);
    const QList<PanelDef> defs = panelDefs();
    for (int i = 0; i < defs.size(); ++i) {
        auto *panel = new TStatusPanel(defs[i].text, m_row);
        panel->setObjectName(u"stat1Panel%1"_s.arg(i));
        m_panels.append(panel);
        m_designedWidths.append(defs[i].width);
    }
    addWidget(m_row, 1);
}

double TStatusPanels::widthScale() const
{
    // The widths were laid out for a font in which an operator's name of five characters
    // ("系统管理员") fills the name panel; a larger font widens every panel alike.
    const int needed = m_panels.at(kNamePanel)->widthFor(u"系统管理员"_s);
    return qMax(1.0, double(needed) / kNamePanelWidth);
}

int TStatusPanels::preferredWidth(int index) const
{
    const int width = qRound(m_designedWidths.at(index) * widthScale());
    return index == panelCount() - 1 ? qMax(width, lastPanelNeeds()) : width;
}

int TStatusPanels::lastPanelNeeds() const
{
    const TStatusPanel *last = m_panels.last();
    int needed = last->widthFor(last->fullText());
    for (const QString &text : IdleStateText::all())
        needed = qMax(needed, last->widthFor(text));
    return needed;
}

void TStatusPanels::placePanels(int rowWidth)
{
    const int count = panelCount();
    QList<int> widths(count);
    for (int i = 0; i < count; ++i)
        widths[i] = preferredWidth(i);
    const int room = rowWidth - kSpacing * (count - 1);
    int shortBy = 0;
    for (int width : widths)
        shortBy += width;
    shortBy -= room;
    const int minimum = qRound(kGiveWayMinimum * widthScale());
    for (int index : kGiveWay) {
        if (shortBy <= 0)
            break;
        const int given = std::clamp(widths[index] - minimum, 0, shortBy);
        widths[index] -= given;
        shortBy -= given;
    }
    // The last panel takes the rest of the bar; only a bar too narrow even for the panels
    // that gave way cuts it.
    int x = 0;
    for (int i = 0; i < count - 1; ++i)
        x += widths[i] + kSpacing;
    widths[count - 1] = qMax(0, rowWidth - x);

    x = 0;
    for (int i = 0; i < count; ++i) {
        m_panels[i]->setGeometry(x, 0, widths[i], m_row->height());
        x += widths[i] + kSpacing;
    }
}

QString TStatusPanels::panelText(int index) const
{
    return m_panels.at(index)->fullText();
}

void TStatusPanels::setPanelText(int index, const QString &text)
{
    m_panels.at(index)->setFullText(text);
    // A longer state text than the ones reserved for takes its room from the others.
    if (index == panelCount() - 1)
        placePanels(m_row->width());
}
