// The main window's own menu commands: the window menu, the password and user commands,
// leaving.
#include "wmsclient/mainwindow/WMSMain.h"

#include "wmsclient/mainwindow/MainWindowHooks.h"
#include "wmsclient/mainwindow/MdiArrange.h"

#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>

using namespace Qt::StringLiterals;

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

void TWMSMainFrm::ShowMySpaceClick()
{
    if (!m_navigator)
        return;
    // Its close button only hides the panel; it comes back where it was, docked or floating,
    // on the desktop brought to the front.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(m_navigator->parentWidget()))
        m_mdiArea->setActiveSubWindow(sub);
    if (auto *panel = m_navigator->findChild<QDockWidget *>(u"dxDockPanel2"_s)) {
        panel->show();
        panel->raise();
    }
}

void TWMSMainFrm::Tile()
{
    MdiArrange::tile(*m_mdiArea, TileMode == tbHorizontal ? Qt::Horizontal : Qt::Vertical);
}

void TWMSMainFrm::Cascade() { m_mdiArea->cascadeSubWindows(); }

void TWMSMainFrm::ArrangeIcons() { MdiArrange::arrangeIcons(*m_mdiArea); }
