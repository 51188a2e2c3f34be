#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;
class SmartKeyBoard;
class TDataSet;

// The login dialog: operator number and password, checked against the server's Users rows.
// Closes with OK (1) after a successful log-in and with No (7) from its exit button.
class TLoginFrm final : public QDialog {
    Q_OBJECT
public:
    explicit TLoginFrm(QWidget *owner = nullptr);

    QLabel *Image1;
    QLineEdit *cxTextEdit1;
    QLineEdit *cxTextEdit2;
    QCheckBox *cxCheckBox1;
    QToolButton *SpeedButton1;
    QToolButton *SpeedButton2;
    QToolButton *SpeedButton4;
    QToolButton *SpeedButton5;
    QLabel *Label3;
    SmartKeyBoard *SmartKeyBoard1;
    TDataSet *CDS_Delta;

public Q_SLOTS:
    // Closed by the window manager: Cancel, as a modal form closed from its system menu.
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void FormCreate();
    // Where the update check and the version label run, before anything else of the creation.
    void FormCreateUpdateCheck();

    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void cxCheckBox1Click();
    void cxTextEdit1MouseEnter();
    void cxTextEdit2MouseEnter();
    void Image1MouseMove();
    void toggleKeyBoard();

    bool m_endForUpdate = false; // the update check handed over to the updater
};
