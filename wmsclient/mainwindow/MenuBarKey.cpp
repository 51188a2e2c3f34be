/*
 * Binds a shortcut on the window to a search through the bar's actions, which activates the first
 * visible, enabled non-separator; if there is none, the key does nothing.
 */
#include "wmsclient/mainwindow/MenuBarKey.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QShortcut>

void InstallMenuBarKey(QMainWindow &window, QMenuBar &bar)
{
    auto *key = new QShortcut(QKeySequence(Qt::Key_F10), &window);
    key->setObjectName(QStringLiteral("MenuBarKey"));
    QObject::connect(key, &QShortcut::activated, &bar, [&bar] {
        for (QAction *action : bar.actions()) {
            if (action->isVisible() && action->isEnabled() && !action->isSeparator()) {
                bar.setActiveAction(action);
                return;
            }
        }
    });
}
