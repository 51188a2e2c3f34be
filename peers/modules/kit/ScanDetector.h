#pragma once

#include "peers/modules/kit/KitSettings.h"

#include <QObject>

#include <vector>

// A USB scanner types its code and Return like a keyboard, only faster than anyone types: the
// characters before a Return are a scan when at least minChars of them came within withinMs.
// Times are the key events' own (milliseconds of the window system), so the measure does not
// depend on how late the program sees them; an event without a time counts as typed.
class TScanTiming {
public:
    explicit TScanTiming(KitSettings::ScannerThresholds thresholds) : m_limits(thresholds) {}

    void Key(qint64 ms);
    // At the Return: whether the run before it was a scan, and how many characters it had.
    // The run starts anew.
    bool EndIsScan(qint64 ms, int *runLength = nullptr);
    void Clear() { m_times.clear(); }

private:
    KitSettings::ScannerThresholds m_limits;
    std::vector<qint64> m_times; // the current run: keys without a pause longer than withinMs
};

// Watches the key presses of a widget and, at each Return, says whether it ended a scan and
// which trailing characters were scanned. It does not take the keys from the widget.
class TScanDetector final : public QObject {
    Q_OBJECT
public:
    TScanDetector(QObject *watched, KitSettings::ScannerThresholds thresholds);

Q_SIGNALS:
    void returnPressed(bool scanned, int scannedChars);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TScanTiming m_timing;
};
