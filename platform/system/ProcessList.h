#pragma once

#include <QList>
#include <QString>

// The running processes, from a walk of /proc.
namespace ProcessList {

struct Process {
    qint64 pid = 0;
    QString executable; // full path of the executable, or the best name /proc gives
    QString name;       // its file-name part
};

QList<Process> snapshot();

// True when a process's executable file name, or its executable as the walk gives it,
// equals name regardless of letter case.
bool IsProcessRunning(const QString &name);

} // namespace ProcessList
