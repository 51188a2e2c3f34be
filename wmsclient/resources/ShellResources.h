#pragma once

#include <QPixmap>

// Registers the shell's pictures (":/login/..."). The resources live in a static library,
// so nothing would pull them in unless someone asks; safe to call more than once.
void InitShellResources();

// The login's background: the pixels of pictures/login-background.png, kept raw in the
// program so that no start decodes them.
QPixmap LoginBackground();
