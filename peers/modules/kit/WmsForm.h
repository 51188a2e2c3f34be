#pragma once

#include <QWidget>

class QLabel;
class QLayout;
class QSplitter;
class QVBoxLayout;

// The frame every demo form shares: its caption, the operator and the current warehouse of
// the session, and a body for the form's own widgets. A form class ends its constructor with
// NameAfterClass() and WmsShowAsMdiChild(this).
class TWmsForm : public QWidget {
    Q_OBJECT
public:
    TWmsForm(QWidget *owner, const QString &caption);

    // The size an MDI child opens with: room for a grid of a dozen rows.
    QSize sizeHint() const override { return {960, 600}; }

protected:
    // The component name the loader looks for: the class name without its leading "T".
    void NameAfterClass();
    QVBoxLayout *body() const { return m_body; }
    // A pane of a splitter: a bar of controls above the view it works on.
    static void addPane(QSplitter *split, QLayout *bar, QWidget *view);
    // A form that stays open when closed: it minimises, and the loader restores it. Closed
    // again while minimised, it closes.
    void setMinimiseOnClose(bool on) { m_minimiseOnClose = on; }
    // Runs once, when the form is first shown (inside the constructor as an MDI child).
    virtual void FirstShow() {}

    // The session record is asked for again each time (on show and on each load): the
    // operator may switch user and change the current warehouse while the form is open.
    void ShowSysInfo();

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *m_operator;
    QLabel *m_warehouse;
    QVBoxLayout *m_body;
    bool m_minimiseOnClose = false;
    bool m_shownOnce = false;
};

// A form class of the given name over one of the generic forms, constructed from its caption
// and one argument of the generic form (a table, a document kind).
#define WMS_FORM_CLASS(Base, Class, Caption, Argument)                                             \
    class Class final : public Base {                                                              \
        Q_OBJECT                                                                                   \
    public:                                                                                        \
        Q_INVOKABLE explicit Class(QWidget *owner)                                                 \
            : Base(owner, QStringLiteral(Caption), QStringLiteral(Argument))                       \
        {                                                                                          \
            NameAfterClass();                                                                      \
            WmsShowAsMdiChild(this);                                                               \
        }                                                                                          \
    };
