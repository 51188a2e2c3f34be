#pragma once

// Registers the shell's pictures (":/login/..."). The resources live in a static library,
// so nothing would pull them in unless someone asks; safe to call more than once.
void InitShellResources();
