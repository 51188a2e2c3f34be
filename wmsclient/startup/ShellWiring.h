#pragma once

// Sets the main window's hooks to the areas of the shell (navigator, access control, message
// client link, ...). Called once by the program before the start-up sequence.
void InstallShellHooks();
