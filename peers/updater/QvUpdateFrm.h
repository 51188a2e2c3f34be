#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

// The updater's window: what it is doing and how far the copy has come.
class TQvUpdateFrm final : public QWidget {
    Q_OBJECT
public:
    explicit TQvUpdateFrm(const QString &shellTitle, QWidget *parent = nullptr);

    QLabel *Label1;
    QProgressBar *ProgressBar1;

    void showStatus(const QString &text);
};
