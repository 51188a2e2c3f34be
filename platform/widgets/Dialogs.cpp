#include "platform/widgets/Dialogs.h"

#include "platform/Notices.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace {

Dialogs::Hook &hook()
{
    static Dialogs::Hook h;
    return h;
}

QMessageBox::Icon iconFor(DlgType type)
{
    switch (type) {
    case DlgType::Error:
        return QMessageBox::Critical;
    case DlgType::Warning:
        return QMessageBox::Warning;
    case DlgType::Information:
        return QMessageBox::Information;
    case DlgType::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QString captionFor(DlgType type)
{
    switch (type) {
    case DlgType::Error:
        return u"错误"_s;
    case DlgType::Warning:
        return u"警告"_s;
    case DlgType::Information:
        return u"信息"_s;
    case DlgType::Confirmation:
        return u"确认"_s;
    }
    return {};
}

// Centred on its owner once it has its final size: the toolkit places a box before sizing
// it to its text, which leaves it off centre, over the owner's fields.
class CentredBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        Dialogs::CentreOnOwner(*this);
    }
};

int runBox(const DialogCall &call)
{
    if (hook())
        return hook()(call);
    const auto icon =
        call.kind == DialogCall::ShowMessage ? QMessageBox::NoIcon : iconFor(call.type);
    CentredBox box(icon, call.caption, call.text, QMessageBox::NoButton, QApplication::activeWindow());
    struct Choice {
        QMessageBox::StandardButton button;
        int result;
    };
    QList<Choice> choices;
    switch (call.buttons) {
    case DlgButtons::Ok:
        choices = {{QMessageBox::Ok, mrOk}};
        break;
    case DlgButtons::Yes:
        choices = {{QMessageBox::Yes, mrYes}};
        break;
    case DlgButtons::YesNo:
        choices = {{QMessageBox::Yes, mrYes}, {QMessageBox::No, mrNo}};
        break;
    }
    for (const Choice &c : choices) {
        QPushButton *b = box.addButton(c.button);
        if (c.result == call.defaultResult)
            box.setDefaultButton(b);
    }
    box.exec();
    const auto pressed = box.standardButton(box.clickedButton());
    for (const Choice &c : choices)
        if (c.button == pressed)
            return c.result;
    // Closed by Escape or the title bar: the last button's answer (No, or the single button).
    return choices.last().result;
}

class MessageBoxNotifier final : public Notifier {
public:
    void error(const QString &text) override
    {
        Dialogs::MessageDlg(text, DlgType::Error, DlgButtons::Ok, mrOk);
    }
    void warning(const QString &text) override { Dialogs::MessageYes(text, DlgType::Warning); }
};

} // namespace

namespace Dialogs {

int MessageDlg(const QString &text, DlgType type, DlgButtons buttons, int defaultResult)
{
    DialogCall call;
    call.kind = DialogCall::MessageDlg;
    call.type = type;
    call.buttons = buttons;
    call.text = text;
    call.caption = captionFor(type);
    call.defaultResult = defaultResult;
    return runBox(call);
}

int MessageBoxStop(const QString &text, const QString &caption)
{
    DialogCall call;
    call.kind = DialogCall::MessageBox;
    call.type = DlgType::Error;
    call.buttons = DlgButtons::Ok;
    call.text = text;
    call.caption = caption;
    call.defaultResult = mrOk;
    return runBox(call);
}

int ShowMessage(const QString &text)
{
    DialogCall call;
    call.kind = DialogCall::ShowMessage;
    call.buttons = DlgButtons::Ok;
    call.text = text;
    call.caption = QGuiApplication::applicationDisplayName();
    call.defaultResult = mrOk;
    return runBox(call);
}

Notifier &BoxNotifier()
{
    static MessageBoxNotifier notifier;
    return notifier;
}

void CentreOnOwner(QWidget &window)
{
    const QWidget *parent = window.parentWidget();
    const QWidget *owner = parent && parent->window()->isVisible() ? parent->window() : nullptr;
    const QScreen *screen = owner ? owner->screen() : window.screen();
    const QRect area =
        owner ? owner->frameGeometry() : (screen ? screen->availableGeometry() : QRect());
    if (!area.isValid())
        return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(area.center());
    window.move(frame.topLeft());
}

void setHook(Hook h) { hook() = std::move(h); }
void clearHook() { hook() = nullptr; }

} // namespace Dialogs
