#pragma once

#include <QString>

// Start with the desktop session, machine-wide: an XDG autostart entry in the autostart
// folder under the first folder of $XDG_CONFIG_DIRS (default /etc/xdg).
namespace Autostart {

QString folder();
QString entryPath(const QString &name);

// Writes (or overwrites) "<name>.desktop" starting the given executable, with title as the
// application title that the desktop shows. False on any failure, including a user without
// the right to write the folder.
bool install(const QString &name, const QString &title, const QString &executable);

// The executable as one argument of a desktop entry's Exec key.
QString execArgument(const QString &executable);

} // namespace Autostart
