#pragma once

#include <QLabel>

// One panel of the status bar: a sunken frame with one line of text. Text that does not fit
// is cut with "…" and the whole text becomes the panel's tooltip.
class TStatusPanel final : public QLabel {
    Q_OBJECT
public:
    explicit TStatusPanel(const QString &text, QWidget *parent = nullptr);

    // The whole text; text() is what the panel shows.
    QString fullText() const { return m_fullText; }
    void setFullText(const QString &text);

    // The width at which text shows whole.
    int widthFor(const QString &text) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showFitting();

    QString m_fullText;
};
