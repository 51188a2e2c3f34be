#pragma once

#include <QString>

// Brings forward every MDI child of the main window whose form (the subwindow's widget) is
// named like the class without its first letter, ignoring case: a minimised one is restored,
// one behind the active child is restored, maximised and activated, the active one is left
// alone. Returns whether any child matched.
bool BringFormForward(const QString &FormClassName);
