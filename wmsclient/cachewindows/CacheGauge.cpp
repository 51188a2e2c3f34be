#include "wmsclient/cachewindows/CacheGauge.h"

using namespace Qt::StringLiterals;

TCacheGauge::TCacheGauge(QWidget *parent)
    : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setAlignment(Qt::AlignCenter);
    // A style sheet rather than the palette: several styles ignore Highlight for the chunk.
    setStyleSheet(u"QProgressBar { border: 1px solid rgb(96,96,96); background: white;"
                  " color: black; }"
                  " QProgressBar::chunk { background-color: %1; }"_s.arg(barColor().name()));
}

void TCacheGauge::Reset(int maxValue)
{
    setValue(0);
    setMaximum(maxValue);
}
