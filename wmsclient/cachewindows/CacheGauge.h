#pragma once

#include <QProgressBar>

// The progress gauge of the loader and the refresh window: a dark blue bar (0/0/166) that
// the work advances one table at a time.
class TCacheGauge final : public QProgressBar {
    Q_OBJECT
public:
    explicit TCacheGauge(QWidget *parent = nullptr);

    void Reset(int maxValue);
    void AddProgress(int step) { setValue(value() + step); }

    static QColor barColor() { return QColor(0, 0, 166); }
};
