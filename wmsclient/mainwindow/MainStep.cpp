#include "wmsclient/mainwindow/MainStep.h"

#include "platform/widgets/Application.h"
#include "wmsclient/mainwindow/WMSMain.h"

#include <QEventLoop>
#include <QScreen>
#include <QSessionManager>

bool AnswerSessionEnd(TWMSMainFrm &frm, bool mayAsk)
{
    // Without leave to ask, the session ends us anyway; nothing can be saved by refusing.
    if (!mayAsk)
        return true;
    // The close request of the window: the question, and on Yes the unregistration.
    frm.close();
    return !frm.isVisible();
}

void RunMainWindowStep()
{
    // Owned by the application: it outlives the login and loader forms and goes last.
    auto *frm = new TWMSMainFrm;
    TApplication::instance()->adoptWindow(frm);
    // A loop of our own: leaving must not first ask every other window to close, as an
    // application quit would.
    QEventLoop loop;
    QObject::connect(frm, &TWMSMainFrm::closed, &loop, &QEventLoop::quit);
    // Log-off and shut-down ask as leaving does; No keeps the session running.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, frm,
                     [frm](QSessionManager &manager) {
                         if (!AnswerSessionEnd(*frm, manager.allowsInteraction()))
                             manager.cancel();
                         manager.release();
                     });
    // Without a window manager nothing honours the maximised state: start at the size of
    // the screen's work area, so the frame fills it either way.
    if (QScreen *screen = frm->screen())
        frm->setGeometry(screen->availableGeometry());
    frm->showMaximized();
    loop.exec();
}
