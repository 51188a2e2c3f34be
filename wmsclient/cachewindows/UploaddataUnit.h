#pragma once

#include <QDialog>

class QTimer;
class TCacheGauge;
class TDataSet;

// The refresh window of "基础资料更新": copies every cache table again on the first tick of
// its timer (running from creation), then closes with OK, or with No after any failure,
// which it first names in an error box with the failing table and why.
class Tuploaddatafrm final : public QDialog {
    Q_OBJECT
public:
    explicit Tuploaddatafrm(QWidget *owner = nullptr);

    TCacheGauge *Gauge1;
    QTimer *Timer1;
    TDataSet *Temp;

    // Places the window over the centre of mainWindow (of the screen without one).
    void CentreOn(const QWidget *mainWindow);

    // Only the work closes the window.
    void reject() override {}

Q_SIGNALS:
    // Before each table is fetched.
    void TableStarted(const QString &table);

private:
    void Timer1Timer();
    void RefreshAll();

    QString m_current; // the table being refreshed
};
