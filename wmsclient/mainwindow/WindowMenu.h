#pragma once

#include <QList>
#include <QObject>

class QAction;
class QMdiArea;
class QMenu;

// The window menu's list of open MDI children below its own commands: rebuilt each time the
// menu opens, the active child checked, choosing an entry activates that child.
class WindowMenu final : public QObject {
    Q_OBJECT
public:
    WindowMenu(QMenu &menu, QMdiArea &area);

    void rebuild();
    // The entries of the children, as last built.
    const QList<QAction *> &childEntries() const { return m_entries; }

private:
    QMenu &m_menu;
    QMdiArea &m_area;
    QList<QAction *> m_entries; // the separator first
};
