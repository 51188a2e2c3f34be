#include "wmsclient/mainwindow/StatusPanel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QtMath>

namespace {
constexpr int kIndent = 3; // space between the frame and the text, on both sides
}

TStatusPanel::TStatusPanel(const QString &text, QWidget *parent)
    : QLabel(parent)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setIndent(kIndent);
    setFullText(text);
}

void TStatusPanel::setFullText(const QString &text)
{
    m_fullText = text;
    showFitting();
}

int TStatusPanel::widthFor(const QString &text) const
{
    // The exact advance, rounded up: the rounded one can be a fraction short of what eliding
    // measures.
    const int advance = qCeil(QFontMetricsF(font()).horizontalAdvance(text));
    return advance + 2 * (frameWidth() + kIndent);
}

void TStatusPanel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    showFitting();
}

void TStatusPanel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        showFitting();
}

void TStatusPanel::showFitting()
{
    const int room = width() - 2 * (frameWidth() + kIndent);
    const QString shown = fontMetrics().elidedText(m_fullText, Qt::ElideRight, qMax(0, room));
    setText(shown);
    setToolTip(shown == m_fullText ? QString() : m_fullText);
}
