/*
 * Builds the message boxes that module forms put up. Each is tied to its form and shown with
 * open(), which returns at once, so code after a call runs while the box is still up and an answer
 * arrives later through a signal.
 */
#include "peers/modules/kit/FormMessages.h"

#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

QMessageBox *makeBox(QWidget *form, QMessageBox::Icon icon, const QString &caption,
                     const QString &text)
{
    auto *box = new QMessageBox(icon, caption, text, QMessageBox::NoButton, form);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    return box;
}

void openWithOk(QMessageBox *box)
{
    box->setDefaultButton(box->addButton(u"确定"_s, QMessageBox::AcceptRole));
    box->open();
}

} // namespace

namespace FormMessages {

void ShowError(QWidget *form, const QString &text)
{
    openWithOk(makeBox(form, QMessageBox::Critical, u"错误"_s, text));
}

void ShowInfo(QWidget *form, const QString &text)
{
    openWithOk(makeBox(form, QMessageBox::Information, u"信息"_s, text));
}

void ShowWarning(QWidget *form, const QString &text)
{
    openWithOk(makeBox(form, QMessageBox::Warning, u"警告"_s, text));
}

void Ask(QWidget *form, const QString &text, std::function<void()> onYes)
{
    QMessageBox *box = makeBox(form, QMessageBox::Question, u"确认"_s, text);
    QPushButton *yes = box->addButton(u"是"_s, QMessageBox::YesRole);
    box->setDefaultButton(yes);
    // Escape and the box's close button answer 否, so onYes stays unrun.
    box->setEscapeButton(box->addButton(u"否"_s, QMessageBox::NoRole));
    // The form is the connection's context, so once it is destroyed no call is made. Guarded turns
    // an exception from onYes into an error box.
    QObject::connect(box, &QMessageBox::buttonClicked, form,
                     [form, yes, onYes = std::move(onYes)](QAbstractButton *clicked) {
                         if (clicked == yes)
                             Guarded(form, onYes);
                     });
    box->open();
}

} // namespace FormMessages
