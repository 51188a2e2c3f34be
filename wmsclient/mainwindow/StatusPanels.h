#pragma once

#include <QList>
#include <QStatusBar>

class TStatusPanel;
class TStatusPanelRow;

// The main window's status bar stat1: eleven text panels by index from 0. Each has its
// designed width grown with the font; the last one runs to the right edge of the bar and
// always has room for the idle timer's texts. On a bar too narrow for all of them, the
// supplier's panels and then the company's give way down to a small width, their text cut
// with the whole of it as tooltip.
class TStatusPanels final : public QStatusBar {
    Q_OBJECT
public:
    explicit TStatusPanels(QWidget *parent = nullptr);

    int panelCount() const { return int(m_panels.size()); }
    QString panelText(int index) const;
    void setPanelText(int index, const QString &text);
    TStatusPanel *panel(int index) const { return m_panels.at(index); }

    // Factor (at least 1) by which the designed widths grow for the bar's font.
    double widthScale() const;
    // The width a panel has while the bar has room for all of them.
    int preferredWidth(int index) const;
    // The width the last panel keeps at least.
    int lastPanelNeeds() const;

private:
    friend class TStatusPanelRow;
    void placePanels(int rowWidth);

    TStatusPanelRow *m_row;
    QList<int> m_designedWidths;
    QList<TStatusPanel *> m_panels;
};
