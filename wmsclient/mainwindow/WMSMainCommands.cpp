// The main window's own menu commands: the window menu, the password and user commands,
// leaving.
#include "wmsclient/mainwindow/WMSMain.h"

#include "wmsclient/mainwindow/MainWindowHooks.h"
#include "wmsclient/mainwindow/MdiArrange.h"

#include <QMdiArea>

void TWMSMainFrm::N9Click()
{
    if (mainWindowHooks().changePassword)
        mainWindowHooks().changePassword(*this);
}

void TWMSMainFrm::N33Click()
{
    if (mainWindowHooks().switchUser)
        mainWindowHooks().switchUser(*this);
}

// Goes through the closing question like the title-bar button.
void TWMSMainFrm::N19Click() { close(); }

void TWMSMainFrm::N26Click()
{
    TileMode = tbHorizontal;
    Tile();
}

void TWMSMainFrm::N27Click()
{
    TileMode = tbVertical;
    Tile();
}

void TWMSMainFrm::N29Click() { Cascade(); }

void TWMSMainFrm::N30Click() { ArrangeIcons(); }

void TWMSMainFrm::N31Click() { MdiArrange::closeAll(*m_mdiArea); }

void TWMSMainFrm::Tile()
{
    MdiArrange::tile(*m_mdiArea, TileMode == tbHorizontal ? Qt::Horizontal : Qt::Vertical);
}

void TWMSMainFrm::Cascade() { m_mdiArea->cascadeSubWindows(); }

void TWMSMainFrm::ArrangeIcons() { MdiArrange::arrangeIcons(*m_mdiArea); }
