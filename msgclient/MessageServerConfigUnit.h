#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The connection-settings dialog: the message server's host and port in config.ini.
class TMessageServerConfigFrm final : public QDialog {
    Q_OBJECT
public:
    explicit TMessageServerConfigFrm(QWidget *parent = nullptr);

    void Button1Click();

protected:
    // Centred on the main window (on the screen while that is hidden in the tray).
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();

    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QPushButton *Button1 = nullptr;
};
