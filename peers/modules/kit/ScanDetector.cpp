/*
 * Tells a scanner's burst of keys from typing by the times of the key events. Both event filters
 * pass printable keys to TScanTiming::Key and ask EndIsScan at Return; a lone modifier is skipped,
 * and another key without printable text breaks the run. TScanDetector leaves the keys to its
 * widget and reports each Return, while TGridScanner also gathers the text, swallows the Return of
 * a scan and emits the code.
 */
#include "peers/modules/kit/ScanDetector.h"

#include "peers/modules/kit/GridTable.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

// A scanner types capitals as a keyboard does, with Shift pressed before each: the Shift is
// part of the run, not a break in it.
bool isModifier(const QKeyEvent *key)
{
    switch (key->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
        return true;
    default:
        return false;
    }
}

} // namespace

void TScanTiming::Key(qint64 ms)
{
    if (ms <= 0) { // typed, or sent by a program that gives no time
        m_times.clear();
        return;
    }
    // A pause longer than withinMs, or a time that runs backwards, starts a new run with this key.
    if (!m_times.empty() && (ms - m_times.back() > m_limits.withinMs || ms < m_times.back()))
        m_times.clear();
    m_times.push_back(ms);
}

bool TScanTiming::EndIsScan(qint64 ms, int *runLength)
{
    // The gap from the last character to Return and the span of the last minChars characters must
    // each fit in withinMs. With minChars 6 and nine keys in the run, the span is taken from
    // m_times[3] to m_times[8]; a scan then reports all nine.
    const size_t need = size_t(m_limits.minChars);
    const bool scan = ms > 0 && m_times.size() >= need && ms >= m_times.back() &&
                      ms - m_times.back() <= m_limits.withinMs &&
                      m_times.back() - m_times[m_times.size() - need] <= m_limits.withinMs;
    if (runLength)
        *runLength = scan ? int(m_times.size()) : 0;
    m_times.clear();
    return scan;
}

TScanDetector::TScanDetector(QObject *watched, KitSettings::ScannerThresholds thresholds)
    : QObject(watched)
    , m_timing(thresholds)
{
    watched->installEventFilter(this);
}

bool TScanDetector::eventFilter(QObject *, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const qint64 ms = qint64(key->timestamp());
    if (isModifier(key))
        return false;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        int chars = 0;
        const bool scanned = m_timing.EndIsScan(ms, &chars);
        Q_EMIT returnPressed(scanned, chars);
    } else if (!key->text().isEmpty() && key->text().front().isPrint()) {
        m_timing.Key(ms);
    } else {
        m_timing.Clear();
    }
    return false;
}

TGridScanner::TGridScanner(TGridTable *grid, KitSettings::ScannerThresholds thresholds)
    : QObject(grid)
    , m_grid(grid)
    , m_timing(thresholds)
{
    // The editors come and go with each edit: the keys are watched on their way to any of them.
    qApp->installEventFilter(this);
}

bool TGridScanner::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto *target = static_cast<QWidget *>(watched);
    if (target != m_grid && !m_grid->isAncestorOf(target))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // Pointer and time are compared together, since a later event can be allocated at the same
    // address.
    if (isModifier(key) || (event == m_lastEvent && key->timestamp() == m_lastTime))
        return false;
    m_lastEvent = event;
    m_lastTime = key->timestamp();
    const qint64 ms = qint64(key->timestamp());
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        int chars = 0;
        const bool scan = m_timing.EndIsScan(ms, &chars);
        const QString code = m_run.right(chars);
        m_run.clear();
        if (!scan)
            return false;
        m_grid->CancelEdit();
        Q_EMIT scanned(code);
        return true;
    }
    if (!key->text().isEmpty() && key->text().front().isPrint()) {
        m_timing.Key(ms);
        // Key may just have restarted the run (length 1) or refused a key without a time (length
        // 0); either way the older text no longer belongs to it.
        if (m_timing.RunLength() <= 1)
            m_run.clear();
        m_run += key->text();
    } else {
        m_timing.Clear();
        m_run.clear();
    }
    return false;
}
