#pragma once

#include <QPixmap>

// Registers the shell's pictures (":/login/..."). The resources live in a static library,
// so nothing would pull them in unless someone asks; safe to call more than once.
void InitShellResources();

// A picture of the login (":/login/NAME.png", from pictures/): its pixels kept raw in the
// program, so that no start decodes them or asks the image plugins about them.
QPixmap LoginPicture(const QString &name);
