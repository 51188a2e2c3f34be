#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class QToolButton;
class TWMSMainFrm;

// What an operator sees of the main window's menu and the navigator, and what the rights
// table says they should see. Buttons are named "header/button".
struct AccessView {
    QStringList menuItems;
    QStringList headers;
    QStringList buttons;

    bool operator==(const AccessView &other) const = default;
    QString describe() const;
    // What this view lacks and what it has too much of, compared with the wanted view.
    QString differenceFrom(const AccessView &wanted) const;
};

namespace AccessTable {

// The rights table, written out by hand: every function ID with its header, its top-level
// menu, its menu item and its button, in the table's order.
struct Function {
    QString id;
    QString header;
    QString menu;
    QString menuItem;
    QString button;
};
const QList<Function> &functions();
QStringList headerNames(); // in the navigator's order
QStringList allButtons();  // "header/button", the shared entries of the first header included

// The view of an operator who holds these function IDs, when every step succeeds.
AccessView grantedView(const QSet<QString> &ids);
// The view when the table stops at the row of stopId (a failure): the rows before it are
// applied, the groups never collapse.
AccessView stoppedView(const QSet<QString> &ids, const QString &stopId);
// An administrator's view: every item, header and button.
AccessView everything(const TWMSMainFrm &frm);

} // namespace AccessTable

// Reads the current visibility: every named item of the menu tree, every header and button
// of the navigator (each one's own visibility: a closed header keeps its buttons' state).
AccessView CurrentView(const TWMSMainFrm &frm);

// The navigator's button, looked up in its header.
QToolButton *NavigatorButton(const TWMSMainFrm &frm, const QString &header, const QString &button);

// Deletes the window, the navigator first: the navigator watches its sub-window and must not
// see it half destroyed.
void DeleteMainWindow(std::unique_ptr<TWMSMainFrm> &frm);

// The program's own wiring for the real navigator and the permissions, and no other area.
void InstallAccessTestHooks();
