/*
 * Lists an MDI area's subwindows at the end of a menu. The aboutToShow signal drops the previous
 * entries and appends new ones in creation order. Triggering an entry activates its subwindow.
 */
#include "wmsclient/mainwindow/WindowMenu.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>

using namespace Qt::StringLiterals;

WindowMenu::WindowMenu(QMenu &menu, QMdiArea &area)
    : QObject(&menu)
    , m_menu(menu)
    , m_area(area)
{
    setObjectName(u"N25Children"_s);
    connect(&menu, &QMenu::aboutToShow, this, &WindowMenu::rebuild);
}

void WindowMenu::rebuild()
{
    // Deleting an action also removes it from the menu, so the menu's own commands stay.
    qDeleteAll(m_entries);
    m_entries.clear();
    QList<QMdiSubWindow *> children;
    const auto all = m_area.subWindowList(QMdiArea::CreationOrder);
    for (QMdiSubWindow *child : all) {
        if (!child->isHidden())
            children.append(child);
    }
    if (children.isEmpty())
        return;
    m_entries.append(m_menu.addSeparator());
    for (int i = 0; i < children.size(); ++i) {
        QMdiSubWindow *child = children[i];
        QString title = child->windowTitle();
        // Doubled, so that "A&B" shows its ampersand instead of underlining the B.
        title.replace(u'&', u"&&"_s);
        // The first nine get digit mnemonics: i = 0 gives "&1 title".
        const QString label = i < 9 ? u"&%1 %2"_s.arg(i + 1).arg(title) : title;
        QAction *entry = m_menu.addAction(label);
        entry->setCheckable(true);
        entry->setChecked(child == m_area.activeSubWindow());
        const QPointer<QMdiSubWindow> target(child);
        connect(entry, &QAction::triggered, this, [this, target] {
            if (target)
                m_area.setActiveSubWindow(target);
        });
        m_entries.append(entry);
    }
}
