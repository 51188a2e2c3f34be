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

// The shell's program folder (config/ and the libraries lie there): the application object's
// property "WmsProgramFolder", else the executable's folder.
inline QString WmsProgramFolder()
{
    const QString published = qApp ? qApp->property("WmsProgramFolder").toString() : QString();
    return published.isEmpty() ? QCoreApplication::applicationDirPath() : published;
}

inline QMdiArea *WmsMdiArea()
{
    QMainWindow *main = WmsMainForm();
    return main ? qobject_cast<QMdiArea *>(main->centralWidget()) : nullptr;
}

// Gives a new child of the area the size its form asks for as far as the area has room, and
// moves it as little as needed to lie inside. The area's own placement does so only while the
// window fits: a form that cannot be made that small went past the left edge, its title bar
// out of reach; here its top left corner stays in view.
inline void WmsFitIntoArea(QMdiSubWindow *sub, QMdiArea *area)
{
    const QRect room = area->viewport()->rect();
    // Never below what the form's layout needs: squeezed, its widgets would overlap.
    const QSize size = sub->sizeHint().boundedTo(room.size()).expandedTo(sub->minimumSizeHint());
    sub->resize(size);
    const int x = qBound(room.left(), sub->x(), qMax(room.left(), room.right() + 1 - size.width()));
    const int y = qBound(room.top(), sub->y(), qMax(room.top(), room.bottom() + 1 - size.height()));
    sub->move(x, y);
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
    // Before the area is shown it has no size of its own yet; it places its children then.
    if (area->isVisible())
        WmsFitIntoArea(sub, area);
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
