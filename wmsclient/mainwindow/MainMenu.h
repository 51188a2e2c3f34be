#pragma once

class QMenuBar;
class TWMSMainFrm;

// Fills mm1 with the command tree of the main window. Every item is a QAction whose
// objectName is its component name (a submenu's menuAction() carries it), parented to the
// window; separators are named actions too.
void BuildMainMenu(TWMSMainFrm &frm, QMenuBar &mm1);
