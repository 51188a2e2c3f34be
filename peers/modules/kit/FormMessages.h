#pragma once

#include <QString>

#include <exception>
#include <functional>

class QWidget;

// Message boxes of the module forms: window-modal over the form, Chinese buttons, opened
// without a nested event loop so that the shell keeps running while one is up.
namespace FormMessages {

void ShowError(QWidget *form, const QString &text);
void ShowInfo(QWidget *form, const QString &text);
void ShowWarning(QWidget *form, const QString &text);
// Runs onYes when the operator answers "是".
void Ask(QWidget *form, const QString &text, std::function<void()> onYes);

} // namespace FormMessages

// Runs a handler so that no exception unwinds into Qt: an error becomes a message box.
template <typename Handler> void Guarded(QWidget *form, Handler &&handler) noexcept
{
    try {
        handler();
    } catch (const std::exception &error) {
        FormMessages::ShowError(form, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        FormMessages::ShowError(form, QStringLiteral(u"发生了未知错误。"));
    }
}
