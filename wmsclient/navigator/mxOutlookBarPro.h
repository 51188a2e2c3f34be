#pragma once

#include <QIcon>
#include <QList>
#include <QScrollArea>

class QToolButton;
class QVBoxLayout;

// One collapsible group of the bar: a header button (25 pixels high) over its large buttons.
class TmxHeader final : public QWidget {
    Q_OBJECT
public:
    // keys receives the key presses of the header and its buttons.
    TmxHeader(const QString &name, const QString &caption, QWidget *parent, QObject *keys);

    QToolButton *headerButton() const { return m_header; }
    QToolButton *addButton(const QString &name, const QString &caption, const QIcon &icon);
    // Buttons are named uniquely inside their header only.
    QToolButton *button(const QString &name) const;
    QList<QToolButton *> buttons() const { return m_buttons; }

    bool isExpanded() const;
    void setExpanded(bool expanded);

Q_SIGNALS:
    void activated();

private:
    QObject *m_keys;
    QToolButton *m_header;
    QWidget *m_body;
    QVBoxLayout *m_bodyLayout;
    QList<QToolButton *> m_buttons;
};

// The navigator's outlook-style bar in explorer-bar view: headers that open and close on
// their own, each showing a column of large buttons with captions. Headers and buttons carry
// their component names as objectName; the access rules find them by those names. Tab, the
// arrow keys, Space and Enter work the bar from the keyboard.
class TmxOutlookBarPro final : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int HeaderHeight = 25;
    static constexpr int ButtonSize = 60;

    explicit TmxOutlookBarPro(QWidget *parent = nullptr);

    TmxHeader *addHeader(const QString &name, const QString &caption);
    TmxHeader *header(const QString &name) const;
    QToolButton *button(const QString &headerName, const QString &buttonName) const;
    QList<TmxHeader *> headers() const { return m_headers; }

    int activeHeader() const { return m_active; }
    void setActiveHeader(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Headers and the buttons of open headers, as seen top to bottom, hidden ones left out.
    QList<QToolButton *> keyboardOrder() const;

    QWidget *m_content;
    QVBoxLayout *m_layout;
    QList<TmxHeader *> m_headers;
    int m_active = -1;
};
