#include "wmsclient/mainwindow/MainStep.h"

#include "wmsclient/mainwindow/WMSMain.h"

#include <QEventLoop>

void RunMainWindowStep()
{
    TWMSMainFrm frm;
    // A loop of our own: leaving must not first ask every other window to close, as an
    // application quit would.
    QEventLoop loop;
    QObject::connect(&frm, &TWMSMainFrm::closed, &loop, &QEventLoop::quit);
    frm.showMaximized();
    loop.exec();
}
