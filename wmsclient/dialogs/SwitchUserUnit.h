#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class TDataSet;
class TWMSMainFrm;

// The switch-user dialog: another operator takes over the running shell. Closes with Yes (6)
// after a successful switch, with Cancel (2) from its cancel button or its close box.
class TSwitchUserFrm final : public QDialog {
    Q_OBJECT
public:
    explicit TSwitchUserFrm(QWidget *owner = nullptr);

    QLineEdit *RzEdit1;
    QLineEdit *RzEdit2;
    QPushButton *RzBitBtn1;
    QPushButton *RzBitBtn2;
    TDataSet *CDS_Delta;

    // The switch action: the log-in checks, then the new operator's permission lists.
    void RzBitBtn1Click();

public Q_SLOTS:
    void reject() override;
};

// The command "切换用户": refused while a business form is open; after a switch the main
// window's creation and show handlers run again for the new operator.
void SwitchUserCommand(TWMSMainFrm &frm);
