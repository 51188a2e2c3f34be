/*
 * Decides which menu items and navigator buttons the operator sees. applySteps first shows
 * everything and stops there for an administrator; for others it hides the items and buttons,
 * shows the commands that need no function, then those found in the permission list. Collapsing
 * empty menus must come last, because it reads the visibility the earlier steps set. Errors raised
 * on the way are shown by ApplyPermissions in a message box.
 */
#include "wmsclient/permissions/ApplyPermissions.h"

#include "data/DataSet.h"
#include "platform/Errors.h"
#include "platform/widgets/Dialogs.h"
#include "wmsclient/access/DMLimitList.h"
#include "wmsclient/commands/CommandTable.h"
#include "wmsclient/mainwindow/MainWindowHooks.h"
#include "wmsclient/mainwindow/WMSMain.h"
#include "wmsclient/navigator/mxOutlookBarPro.h"
#include "wmsclient/navigator/NavigatorLookup.h"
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
    // Goes through submenus depth first. An item without a name is left out, but its submenu is
    // still searched; of two items with one name, the later one found replaces the earlier.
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

// Only for commands that have a place on the navigator, since place.header is the index into the
// header table.
TmxHeader &headerOf(QWidget &navigator, const Command &command)
{
    return NavigatorLookup::header(navigator, name(CommandHeaders()[command.place.header].name));
}

void show(MenuItems &menu, QWidget &navigator, const Command &command)
{
    menu[command.name].setVisible(true);
    // A command without a place on the navigator has just its menu item to show.
    if (command.onNavigator())
        NavigatorLookup::button(headerOf(navigator, command), name(command.place.button))
            .setVisible(true);
}

void grantListed(MenuItems &menu, QWidget &navigator)
{
    // Fetched before the loop: if this raises, no command with a function number has been shown
    // yet, and they all stay hidden.
    TDataSet &list = searchableList();
    for (const Command &command : Commands()) {
        if (!command.functionId)
            continue;
        // Looked up whether granted or not, so that a missing one is an error for everyone.
        QAction &item = menu[command.name];
        // There is no onNavigator() check as in show(), so each command with a function number
        // must have a button on the navigator.
        QToolButton &button =
            NavigatorLookup::button(headerOf(navigator, command), name(command.place.button));
        if (list.Locate(u"FunctionsID"_s, name(command.functionId), true)) {
            item.setVisible(true);
            button.setVisible(true);
        }
    }
}

// A menu none of whose entries shows is hidden, and so is the navigator header of the same
// functions. Submenus come after the menus that hold them, so going backwards decides a
// submenu before its parent.
void collapseEmptyMenus(MenuItems &menu, QWidget &navigator)
{
    const auto commands = Commands();
    // For a menu that holds only a submenu with no visible entry, the submenu is hidden first, and
    // the parent then finds nothing visible and is hidden too.
    for (auto it = commands.rbegin(); it != commands.rend(); ++it) {
        if (it->kind != Command::Kind::Menu)
            continue;
        const QLatin1StringView group(it->name);
        bool anyVisible = false;
        // Separators are shown to everyone, so counting them would keep an otherwise empty menu on
        // screen. isVisible() reads the item's own flag, whether or not its menu is open.
        for (const Command &entry : commands) {
            if (entry.parent && group == QLatin1StringView(entry.parent) &&
                entry.kind != Command::Kind::Separator)
                anyVisible = anyVisible || menu[entry.name].isVisible();
        }
        if (anyVisible)
            continue;
        menu[it->name].setVisible(false);
        const auto headers = CommandHeaders();
        // The bar's headers were added in the order of this table, so the position here finds the
        // same header there.
        for (int position = 0; position < int(headers.size()); ++position) {
            if (group == QLatin1StringView(headers[position].menu))
                NavigatorLookup::headerAt(navigator, position).setVisible(false);
        }
    }
}

void applySteps(TWMSMainFrm &frm)
{
    QWidget *navigator = frm.navigator();
    if (!navigator)
        throw Exception(u"桌面导航窗体不存在"_s);
    MenuItems menu(*frm.mm1);

    // Starting from everything visible brings back what an earlier run hid, so the steps can be
    // repeated for another operator.
    menu.setAllVisible(true);
    setNavigatorVisible(*navigator, true, true);
    if (SysInfo.IsAdmin)
        return;

    // The headers stay; whether they show is decided by the menus at the end.
    menu.setAllVisible(false);
    setNavigatorVisible(*navigator, false, false);

    // Menus, separators and the commands of no function are everyone's.
    for (const Command &command : Commands()) {
        if (!command.functionId)
            show(menu, *navigator, command);
    }
    grantListed(menu, *navigator);
    collapseEmptyMenus(menu, *navigator);
}

void showFailure(const QString &reason)
{
    Dialogs::MessageBoxStop(u"权限控制错误，原因是："_s + reason, u"错误"_s);
}

} // namespace

void ApplyPermissions(TWMSMainFrm &frm)
{
    // A failure is reported and not passed on to the caller. Whatever was shown or hidden before
    // it stays that way.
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
