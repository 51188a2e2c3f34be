#include "wmsclient/mainwindow/MainStep.h"

#include "wmsclient/mainwindow/WMSMain.h"

#include <QApplication>

void RunMainWindowStep()
{
    TWMSMainFrm frm;
    QObject::connect(&frm, &TWMSMainFrm::closed, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    frm.showMaximized();
    QApplication::exec();
}
