#pragma once

#include <QList>
#include <QStatusBar>

class QLabel;

// The main window's status bar stat1: eleven text panels of fixed widths, by index from 0.
class TStatusPanels final : public QStatusBar {
    Q_OBJECT
public:
    explicit TStatusPanels(QWidget *parent = nullptr);

    int panelCount() const { return int(m_panels.size()); }
    QString panelText(int index) const;
    void setPanelText(int index, const QString &text);
    QLabel *panel(int index) const { return m_panels.at(index); }

private:
    QList<QLabel *> m_panels;
};
