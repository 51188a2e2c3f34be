#pragma once

#include <QString>

// The update check run while the login form is created: asks the update server named by
// data.ini whether a newer release waits for this installation, and when one does, starts
// the updater. Returns true when the program is to end and leave the rest to the updater.
// Reports only a missing data.ini, a failed connection and a QvUpdate.ini it cannot write;
// every other failure is silent.
bool RunUpdateCheck();

// "版本信息：" followed by the file version of the given executable (nothing when it has none).
QString VersionLabelText(const QString &executable);
