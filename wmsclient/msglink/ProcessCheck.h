#pragma once

#include <QString>

// Whether a program runs in this session, by executable file name. A ".exe" at the end of
// the name is ignored, since programs here carry no suffix.
bool IsProcessRunning(const QString &name);

// IsProcessRunning("QvMessageClient.exe").
bool IsMsgClientRunning();
