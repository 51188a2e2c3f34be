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
    // Characters in the current run.
    int RunLength() const { return int(m_times.size()); }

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

// A scanner over a grid the operator also types into: a scan is taken from the grid and its
// cell editors wherever the cursor was (the edit it opened is dropped, its Return eaten) and
// handed on as a code; typing keeps its usual way.
class TGridTable;
class TGridScanner final : public QObject {
    Q_OBJECT
public:
    TGridScanner(TGridTable *grid, KitSettings::ScannerThresholds thresholds);

Q_SIGNALS:
    void scanned(const QString &code);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TGridTable *m_grid;
    TScanTiming m_timing;
    QString m_run; // the characters of the current run
    // The key that opens an editor reaches it again, passed on by the grid: counted once.
    const QEvent *m_lastEvent = nullptr;
    quint64 m_lastTime = 0;
};
