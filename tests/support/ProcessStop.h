#pragma once

#include <QProcess>

#include <csignal>

// Ends a child the way an operator's session would: SIGTERM, then SIGKILL if it does not
// end in time. Nothing happens when it is not running.
inline void stopProcess(QProcess &process, int graceMs = 10000)
{
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(5000);
    }
}
