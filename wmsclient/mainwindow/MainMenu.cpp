/*
 * Builds the menu tree from the command table in one pass over its rows. Submenus are remembered
 * by name as they are made, so a submenu's row has to come before the rows that name it as parent.
 * Items end up calling either a member function of the window or RunNavigatorCommand.
 */
#include "wmsclient/mainwindow/MainMenu.h"

#include "platform/Guarded.h"
#include "wmsclient/commands/CommandTable.h"
#include "wmsclient/mainwindow/WindowMenu.h"
#include "wmsclient/mainwindow/WMSMain.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QMenuBar>

using namespace Qt::StringLiterals;

namespace {

QString text(const char16_t *caption)
{
    return QString::fromUtf16(caption);
}

} // namespace

void BuildMainMenu(TWMSMainFrm &frm, QMenuBar &mm1)
{
    mm1.setObjectName(u"mm1"_s);
    QHash<QString, QMenu *> menus;
    for (const Command &command : Commands()) {
        const QString name = QString::fromLatin1(command.name);
        // An unknown parent name also yields nullptr, and the row then lands on the bar itself.
        QMenu *parent = command.parent ? menus.value(QString::fromLatin1(command.parent)) : nullptr;
        QWidget *holder = parent ? static_cast<QWidget *>(parent) : &mm1;
        QAction *action = nullptr;
        if (command.kind == Command::Kind::Menu) {
            auto *sub = new QMenu(text(command.caption), holder);
            menus.insert(name, sub);
            action = sub->menuAction();
        } else {
            action = new QAction(&frm);
            if (command.kind == Command::Kind::Separator)
                action->setSeparator(true);
            else
                action->setText(text(command.caption));
        }
        action->setObjectName(name);
        if (parent)
            parent->addAction(action);
        else
            mm1.addAction(action);

        if (command.kind != Command::Kind::Item)
            continue;
        // The navigator branch keeps a reference to the table row, so the table must outlive the
        // connection.
        if (const auto own = command.windowAction)
            QObject::connect(action, &QAction::triggered, &frm,
                             guarded([&frm, own](auto &&...) { (frm.*own)(); }));
        else
            QObject::connect(
                action, &QAction::triggered, &frm,
                guarded([&frm, &command](auto &&...) { frm.RunNavigatorCommand(command); }));
    }
    // The table must contain a submenu named N25, because the looked-up pointer is dereferenced
    // unchecked.
    new WindowMenu(*menus.value(u"N25"_s), *frm.mdiArea());
}
