#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class TDataSet;
class TWMSMainFrm;

// The change-password dialog. Not tied to the logged-in operator: whoever knows an
// operator's old password can set a new one. Stays open after every outcome.
class TUpdateOpPassFrm final : public QDialog {
    Q_OBJECT
public:
    explicit TUpdateOpPassFrm(QWidget *owner = nullptr);

    QLineEdit *LabeledEdit1;
    QLineEdit *LabeledEdit2;
    QLineEdit *LabeledEdit3;
    QLineEdit *LabeledEdit4;
    QPushButton *RzBitBtn1;
    QPushButton *RzBitBtn2;
    TDataSet *cds_main;

    // The change action.
    void RzBitBtn1Click();
};

// The command "修改密码": the dialog owned by the main window, freed when it closes.
void ChangePasswordCommand(TWMSMainFrm &frm);
