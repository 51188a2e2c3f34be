#pragma once

class QMainWindow;
class QMenuBar;

// F10 opens the first menu of the bar, wherever the focus is inside the window; from there
// the arrow keys walk the menus. The captions keep no mnemonic, so Alt+letter has nothing to
// reach and this is the keyboard's way in.
void InstallMenuBarKey(QMainWindow &window, QMenuBar &bar);
