#pragma once

#include "sdk/ServerLink.h"
#include "sdk/WmsInterfaces.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVariant>

// Helpers a module form uses to live in the shell. Header-only: a module links Qt alone.

// The shell's main window: the application object's property "MainForm".
inline QMainWindow *WmsMainForm()
{
    return qobject_cast<QMainWindow *>(qApp ? qApp->property("MainForm").value<QObject *>()
                                            : nullptr);
}

inline QMdiArea *WmsMdiArea()
{
    QMainWindow *main = WmsMainForm();
    return main ? qobject_cast<QMdiArea *>(main->centralWidget()) : nullptr;
}

// Makes form (whose objectName is its class name without the leading "T") a visible MDI
// child of the main window. Call it at the end of the form's constructor.
inline QMdiSubWindow *WmsShowAsMdiChild(QWidget *form)
{
    QMdiArea *area = WmsMdiArea();
    if (!area)
        return nullptr;
    QMdiSubWindow *sub = area->addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    form->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    return sub;
}

template <typename Interface> Interface *WmsMainInterface()
{
    return qobject_cast<Interface *>(static_cast<QObject *>(WmsMainForm()));
}

// A copy of the session record; an empty record outside the shell.
inline TSYSINFO WmsSysInfo()
{
    IWmsSysInfo *info = WmsMainInterface<IWmsSysInfo>();
    return info ? info->GetSysInfo() : TSYSINFO{};
}

inline IWmsServerLink *WmsServerLink()
{
    if (!qApp)
        return nullptr;
    return qobject_cast<IWmsServerLink *>(
        qApp->findChild<QObject *>(QStringLiteral("WMSDMSERVER"), Qt::FindDirectChildrenOnly));
}
