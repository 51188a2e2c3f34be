#pragma once

#include "platform/ModalResult.h"

#include <QString>
#include <functional>

class Notifier;
class QWidget;

enum class DlgType { Error, Warning, Information, Confirmation };
enum class DlgButtons { Ok, Yes, YesNo };

// One call of the dialogs module, as a test hook sees it.
struct DialogCall {
    enum Kind { MessageDlg, MessageBox, ShowMessage };
    Kind kind = MessageDlg;
    DlgType type = DlgType::Information;
    DlgButtons buttons = DlgButtons::Ok;
    QString text;
    QString caption;       // the title of the box
    int defaultResult = 0; // the button that Enter would press
};

namespace Dialogs {

// The message dialog: returns the modal result of the button pressed.
int MessageDlg(const QString &text, DlgType type, DlgButtons buttons, int defaultResult = 0);
// The shell's usual message: the dialog with a single Yes button.
inline int MessageYes(const QString &text, DlgType type)
{
    return MessageDlg(text, type, DlgButtons::Yes, mrYes);
}
// The plain message box with a caption, a stop icon and an OK button.
int MessageBoxStop(const QString &text, const QString &caption);
// The simplest message box: the text under the application's title, no icon, an OK button.
int ShowMessage(const QString &text);

// Shows the notices of the code below the windows (platform/Notices.h) as these boxes: an
// error as MessageDlg's error box with OK, a warning as MessageYes's. The application object
// installs it.
Notifier &BoxNotifier();

// Centres a window that is being shown on its owner's window (on the screen without a
// visible owner). Called once the window has its final size, from its showEvent.
void CentreOnOwner(QWidget &window);

// Tests replace the real dialogs: the hook receives every call and returns its answer.
using Hook = std::function<int(const DialogCall &)>;
void setHook(Hook hook);
void clearHook();

} // namespace Dialogs
