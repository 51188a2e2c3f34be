#pragma once

#include <QList>
#include <QStatusBar>

class QLabel;

// The main window's status bar stat1: eleven text panels by index from 0, of fixed widths
// that grow with the font; the last one takes the rest of the bar.
class TStatusPanels final : public QStatusBar {
    Q_OBJECT
public:
    explicit TStatusPanels(QWidget *parent = nullptr);

    int panelCount() const { return int(m_panels.size()); }
    QString panelText(int index) const;
    void setPanelText(int index, const QString &text);
    QLabel *panel(int index) const { return m_panels.at(index); }

    // Factor (at least 1) by which the designed widths grow for the bar's font.
    double widthScale() const;

private:
    QList<QLabel *> m_panels;
};
