#include "wmsclient/dialogs/SmartKeyBoard.h"

#include "platform/Guarded.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Keys in half-key columns: 30 columns across, five rows.
constexpr int kColumns = 30;
const QString plainSymbols = u"1234567890-=[];',./\\"_s;
const QString shiftedSymbols = u"!@#$%^&*()_+{}:\"<>?|"_s;

} // namespace

QList<SmartKeyBoard::KeyDef> SmartKeyBoard::layout()
{
    // clang-format off
    static const char16_t *const singles[] = {
        u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"0", u"-", u"=",
        u"q", u"w", u"e", u"r", u"t", u"y", u"u", u"i", u"o", u"p", u"[", u"]",
        u"a", u"s", u"d", u"f", u"g", u"h", u"j", u"k", u"l", u";", u"'",
        u"z", u"x", u"c", u"v", u"b", u"n", u"m", u",", u".", u"/", u"\\"};
    // clang-format on
    // Where each row's run of single keys starts, and how many it has.
    struct Run {
        int row, firstColumn, count;
    };
    static const Run runs[] = {{0, 3, 12}, {1, 3, 12}, {2, 4, 11}, {3, 5, 11}};

    QList<KeyDef> defs{
        {u"清空", Kind::Clear, 0, 0, 1, 3},   {u"关闭", Kind::Close, 0, 27, 2, 3},
        {u"Tab", Kind::Tab, 1, 0, 1, 3},      {u"Caps", Kind::Caps, 2, 0, 1, 4},
        {u"Enter", Kind::Enter, 2, 26, 1, 4}, {u"Shift", Kind::Shift, 3, 0, 1, 5},
        {u"←", Kind::Backspace, 3, 27, 1, 3}, {u"切换输入法", Kind::SwitchInput, 4, 0, 1, 6},
        {u"空格", Kind::Space, 4, 6, 1, 24},
    };
    int next = 0;
    for (const Run &run : runs) {
        for (int i = 0; i < run.count; ++i)
            defs.append({singles[next++], Kind::Char, run.row, run.firstColumn + 2 * i, 1, 2});
    }
    return defs;
}

SmartKeyBoard::SmartKeyBoard(QWidget *parent)
    : QWidget(parent)
{
}

void SmartKeyBoard::setVisible(bool visible)
{
    // Made before the keyboard shows, so that they show with it.
    if (visible && m_keys.isEmpty())
        makeKeys();
    QWidget::setVisible(visible);
}

void SmartKeyBoard::makeKeys()
{
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"SmartKeyBoard { background: #2b3a4a; }"
                  u"QToolButton { background: #f2f4f7; color: #1d2733; border: 1px solid #8797a8;"
                  u" border-radius: 4px; font-size: 13px; }"
                  u"QToolButton:pressed, QToolButton:checked { background: #9fc3e7; }"_s);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setSpacing(4);
    for (int c = 0; c < kColumns; ++c)
        grid->setColumnStretch(c, 1);
    for (const KeyDef &def : layout()) {
        auto *button = new QToolButton(this);
        const QString caption = QString::fromUtf16(def.caption);
        button->setObjectName(caption);
        button->setText(caption);
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        button->setCheckable(def.kind == Kind::Caps || def.kind == Kind::Shift);
        grid->addWidget(button, def.row, def.column, def.rowSpan, def.columnSpan);
        connect(button, &QToolButton::clicked, this,
                [this, def] { runGuarded([&] { press(def); }); });
        m_keys.append(button);
    }
}

QToolButton *SmartKeyBoard::key(const QString &name) const
{
    for (QToolButton *button : m_keys) {
        if (button->objectName() == name)
            return button;
    }
    return nullptr;
}

void SmartKeyBoard::press(const KeyDef &def)
{
    QWidget *target = QApplication::focusWidget();
    switch (def.kind) {
    case Kind::Close:
        hide();
        return;
    case Kind::Caps:
        m_caps = !m_caps;
        updateCaptions();
        return;
    case Kind::Shift:
        m_shift = !m_shift;
        updateCaptions();
        return;
    case Kind::SwitchInput:
        // Input methods belong to the desktop; nothing to switch here.
        return;
    default:
        break;
    }
    if (!target)
        return;
    switch (def.kind) {
    case Kind::Clear:
        if (auto *edit = qobject_cast<QLineEdit *>(target))
            edit->clear();
        break;
    case Kind::Tab:
        sendKey(target, Qt::Key_Tab, u"\t"_s);
        break;
    case Kind::Enter:
        sendKey(target, Qt::Key_Return, u"\r"_s);
        break;
    case Kind::Backspace:
        sendKey(target, Qt::Key_Backspace, {});
        break;
    case Kind::Space:
        sendKey(target, Qt::Key_Space, u" "_s);
        break;
    case Kind::Char:
        typeChar(target, QString::fromUtf16(def.caption));
        break;
    default:
        break;
    }
}

void SmartKeyBoard::typeChar(QWidget *target, const QString &base)
{
    const QString text = shown(base);
    // Qt's key codes for printable ASCII are the upper-case character codes.
    sendKey(target, text.at(0).toUpper().unicode(), text);
    if (m_shift) {
        m_shift = false;
        updateCaptions();
    }
}

void SmartKeyBoard::sendKey(QWidget *target, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
}

QString SmartKeyBoard::shown(const QString &base) const
{
    const QChar c = base.at(0);
    if (c.isLetter())
        return (m_caps != m_shift) ? base.toUpper() : base;
    const qsizetype i = plainSymbols.indexOf(c);
    return (m_shift && i >= 0) ? QString(shiftedSymbols.at(i)) : base;
}

void SmartKeyBoard::updateCaptions()
{
    for (QToolButton *button : m_keys) {
        const QString name = button->objectName();
        if (name.size() == 1)
            button->setText(shown(name));
        else if (name == u"Caps"_s)
            button->setChecked(m_caps);
        else if (name == u"Shift"_s)
            button->setChecked(m_shift);
    }
}
