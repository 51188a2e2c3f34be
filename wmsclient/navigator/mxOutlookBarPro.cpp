/*
 * Builds a scrollable column of collapsible button groups and handles their keyboard use in one
 * place. Each group hands its tool buttons' events to the bar through an event filter, so arrow
 * keys can cross from one group to the next. Opening and being active are separate states: a
 * header's checked flag decides whether its body shows, while the bar marks one active header in
 * bold, and several groups may be open together.
 */
#include "wmsclient/navigator/mxOutlookBarPro.h"

#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TmxHeader::TmxHeader(const QString &name, const QString &caption, QWidget *parent, QObject *keys)
    : QWidget(parent)
    , m_keys(keys)
    , m_header(new QToolButton(this))
    , m_body(new QWidget(this))
    , m_bodyLayout(new QVBoxLayout(m_body))
{
    setObjectName(name + u"Group"_s);
    m_header->setObjectName(name);
    m_header->setText(caption);
    m_header->setAccessibleName(caption);
    m_header->setCheckable(true);
    m_header->setFocusPolicy(Qt::StrongFocus);
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setArrowType(Qt::RightArrow);
    m_header->setFixedHeight(TmxOutlookBarPro::HeaderHeight);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_header->installEventFilter(m_keys);
    // A click on the header emits toggled first, which opens or closes the body, and then clicked,
    // which the bar uses to make the header active. Changing the state from code emits only
    // toggled, so it leaves the active header alone.
    connect(m_header, &QToolButton::toggled, this, &TmxHeader::setExpanded);
    connect(m_header, &QToolButton::clicked, this, &TmxHeader::activated);

    m_body->setObjectName(name + u"Buttons"_s);
    m_bodyLayout->setContentsMargins(4, 4, 4, 4);
    m_bodyLayout->setSpacing(2);
    // Matches the unchecked header and its right arrow, so a group starts closed.
    m_body->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_body);
}

QToolButton *TmxHeader::addButton(const QString &name, const QString &caption, const QIcon &icon)
{
    auto *b = new QToolButton(m_body);
    b->setObjectName(name);
    b->setText(caption);
    b->setAccessibleName(caption);
    b->setIcon(icon);
    b->setIconSize(QSize(36, 36));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setMinimumSize(TmxOutlookBarPro::ButtonSize, TmxOutlookBarPro::ButtonSize);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->installEventFilter(m_keys);
    m_bodyLayout->addWidget(b);
    m_buttons.append(b);
    return b;
}

QToolButton *TmxHeader::button(const QString &name) const
{
    for (QToolButton *b : m_buttons) {
        if (b->objectName() == name)
            return b;
    }
    return nullptr;
}

bool TmxHeader::isExpanded() const
{
    return m_header->isChecked();
}

void TmxHeader::setExpanded(bool expanded)
{
    // When called from code this emits toggled and re-enters the method once; the nested call
    // finds the state already set, emits nothing, and the recursion ends.
    m_header->setChecked(expanded);
    m_header->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_body->setVisible(expanded);
}

TmxOutlookBarPro::TmxOutlookBarPro(QWidget *parent)
    : QScrollArea(parent)
    , m_content(new QWidget(this))
    , m_layout(new QVBoxLayout(m_content))
{
    setObjectName(u"mxOutlookBarPro"_s);
    setAccessibleName(u"我的地盘"_s);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    // The stretch stays last, because addHeader() inserts at the header's index, and so keeps the
    // groups packed at the top.
    m_layout->addStretch();
    setWidget(m_content);
}

TmxHeader *TmxOutlookBarPro::addHeader(const QString &name, const QString &caption)
{
    const int index = int(m_headers.size());
    auto *h = new TmxHeader(name, caption, m_content, this);
    m_layout->insertWidget(index, h);
    m_headers.append(h);
    // The captured index stays right because headers are only ever appended; removing or
    // reordering them would make it point at another header.
    connect(h, &TmxHeader::activated, this, [this, index] { setActiveHeader(index); });
    if (m_active < 0)
        setActiveHeader(0);
    return h;
}

TmxHeader *TmxOutlookBarPro::header(const QString &name) const
{
    for (TmxHeader *h : m_headers) {
        if (h->headerButton()->objectName() == name)
            return h;
    }
    return nullptr;
}

QToolButton *TmxOutlookBarPro::button(const QString &headerName, const QString &buttonName) const
{
    const TmxHeader *h = header(headerName);
    return h ? h->button(buttonName) : nullptr;
}

void TmxOutlookBarPro::setActiveHeader(int index)
{
    m_active = index;
    for (int i = 0; i < m_headers.size(); ++i) {
        QFont font = m_headers[i]->headerButton()->font();
        font.setBold(i == index);
        m_headers[i]->headerButton()->setFont(font);
    }
}

QList<QToolButton *> TmxOutlookBarPro::keyboardOrder() const
{
    QList<QToolButton *> order;
    for (TmxHeader *h : m_headers) {
        if (h->isHidden())
            continue;
        order.append(h->headerButton());
        if (!h->isExpanded())
            continue;
        for (QToolButton *b : h->buttons()) {
            // isHidden() reports an explicit hide, unlike isVisible(), which is also false while a
            // parent is not shown.
            if (!b->isHidden())
                order.append(b);
        }
    }
    return order;
}

bool TmxOutlookBarPro::eventFilter(QObject *watched, QEvent *event)
{
    auto *item = qobject_cast<QToolButton *>(watched);
    // QScrollArea relies on its own filter to follow the content widget, so other events must
    // reach the base class.
    if (event->type() != QEvent::KeyPress || !item)
        return QScrollArea::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Up: {
        const QList<QToolButton *> order = keyboardOrder();
        const qsizetype next = order.indexOf(item) + (key == Qt::Key_Down ? 1 : -1);
        // The contains() test matters: for an unknown item indexOf() gives -1, and Down would turn
        // that into 0, a valid position. At either end focus stays put, yet the key is consumed so
        // the area does not scroll.
        if (order.contains(item) && next >= 0 && next < order.size()) {
            order[next]->setFocus(Qt::TabFocusReason);
            ensureWidgetVisible(order[next]);
        }
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        item->click();
        return true;
    default:
        return false;
    }
}
