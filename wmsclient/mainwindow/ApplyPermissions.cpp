#include "wmsclient/mainwindow/ApplyPermissions.h"

#include "data/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "wmsclient/access/DMLimitList.h"
#include "wmsclient/navigator/NavigatorLookup.h"
#include "wmsclient/access/PermissionTable.h"
#include "wmsclient/mainwindow/MainWindowHooks.h"
#include "wmsclient/mainwindow/WMSMain.h"
#include "wmsclient/navigator/mxOutlookBarPro.h"
#include "wmsclient/session/Session.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

QString name(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// The named items of the menu tree; the window list's own entries carry no name.
class MenuItems {
public:
    explicit MenuItems(QMenuBar &mm1) { collect(mm1.actions()); }

    void setAllVisible(bool visible)
    {
        for (QAction *item : std::as_const(m_items))
            item->setVisible(visible);
    }
    QAction &operator[](const char *component) const
    {
        QAction *item = m_items.value(name(component));
        if (!item)
            throw Exception(u"主菜单中没有菜单项“%1”"_s.arg(name(component)));
        return *item;
    }

private:
    void collect(const QList<QAction *> &actions)
    {
        for (QAction *action : actions) {
            if (!action->objectName().isEmpty())
                m_items.insert(action->objectName(), action);
            if (QMenu *sub = action->menu())
                collect(sub->actions());
        }
    }
    QHash<QString, QAction *> m_items;
};

void setNavigatorVisible(QWidget &navigator, bool headersToo, bool visible)
{
    const auto headers = NavigatorLookup::headers(navigator);
    for (TmxHeader *header : headers) {
        if (headersToo)
            header->setVisible(visible);
        const auto buttons = header->buttons();
        for (QToolButton *button : buttons)
            button->setVisible(visible);
    }
}

TDataSet &searchableList()
{
    TDataSet *list = FindLimitList();
    if (!list->Active())
        throw Exception(u"权限列表没有取到，无法查找功能号"_s);
    if (list->FieldIndex(u"FunctionsID"_s) < 0)
        throw Exception(u"权限列表中没有字段“FunctionsID”"_s);
    return *list;
}

void grantListed(MenuItems &menu, QWidget &navigator)
{
    TDataSet &list = searchableList();
    for (const PermissionHeader &h : PermissionHeaders()) {
        TmxHeader &header = NavigatorLookup::header(navigator, name(h.header));
        for (const PermissionRow &row : h.rows) {
            QAction &item = menu[row.menuItem];
            QToolButton &button = NavigatorLookup::button(header, name(row.button));
            if (list.Locate(u"FunctionsID"_s, name(row.functionId), true)) {
                item.setVisible(true);
                button.setVisible(true);
            }
        }
    }
}

void collapseEmptyGroups(MenuItems &menu, QWidget &navigator)
{
    for (const CollapseGroup &group : CollapseGroups()) {
        bool anyVisible = false;
        for (const char *item : group.items)
            anyVisible = anyVisible || menu[item].isVisible();
        if (anyVisible)
            continue;
        menu[group.top].setVisible(false);
        if (group.headerPosition >= 0)
            NavigatorLookup::headerAt(navigator, group.headerPosition).setVisible(false);
    }
}

void applySteps(TWMSMainFrm &frm)
{
    QWidget *navigator = frm.navigator();
    if (!navigator)
        throw Exception(u"桌面导航窗体不存在"_s);
    MenuItems menu(*frm.mm1);

    menu.setAllVisible(true);
    setNavigatorVisible(*navigator, true, true);
    if (SysInfo.IsAdmin)
        return;

    // The headers stay; whether they show is decided by the groups at the end.
    menu.setAllVisible(false);
    setNavigatorVisible(*navigator, false, false);

    for (const char *entry : CommonMenuEntries())
        menu[entry].setVisible(true);
    TmxHeader &system = NavigatorLookup::header(*navigator, name(PermissionHeaders()[0].header));
    for (const char *button : CommonButtons())
        NavigatorLookup::button(system, name(button)).setVisible(true);

    grantListed(menu, *navigator);
    collapseEmptyGroups(menu, *navigator);
}

void showFailure(const QString &reason)
{
    Dialogs::MessageBoxStop(u"权限控制错误，原因是："_s + reason, u"错误"_s);
}

} // namespace

void ApplyPermissions(TWMSMainFrm &frm)
{
    try {
        applySteps(frm);
    } catch (const Exception &error) {
        showFailure(error.message());
    } catch (const std::exception &error) {
        showFailure(QString::fromUtf8(error.what()));
    }
}

void InstallAccessControl(MainWindowHooks &hooks)
{
    hooks.applyPermissions = ApplyPermissions;
}
