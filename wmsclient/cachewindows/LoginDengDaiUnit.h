#pragma once

#include <QDialog>

class QLabel;
class QTimer;
class TCacheGauge;
class TDataSet;

// The base-data loader shown after the log-in: copies the cache tables and the permission
// lists on the first tick of its timer, then closes with OK, or with No after any failure.
class TLoginDDFrm final : public QDialog {
    Q_OBJECT
public:
    explicit TLoginDDFrm(QWidget *owner = nullptr);
    ~TLoginDDFrm() override;

    QLabel *Image1;
    TCacheGauge *Gauge1;
    QLabel *Label1;
    QTimer *Timer1; // designed disabled: the start-up sequence enables it
    TDataSet *Temp;

    // Only the work closes the window: Escape or the window manager must not cut a load short.
    void reject() override {}

    // After a failed load: the table or list that failed and why, for the operator.
    const QString &FailureText() const { return m_failure; }

Q_SIGNALS:
    // After the status label shows a table or list and before it is fetched.
    void TableStarted(const QString &name);

private:
    void Timer1Timer();
    void LoadAll();
    void ShowLoading(const QString &name);

    QString m_current; // the table or list being loaded
    QString m_failure;
};

// The loader of the start-up sequence; null until it is created.
extern TLoginDDFrm *LoginDDFrm;
