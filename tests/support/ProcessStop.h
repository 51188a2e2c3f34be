#pragma once

#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

// Whether a process of this number is there (a zombie still counts until it is reaped).
inline bool processExists(qint64 pid)
{
    return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// Makes a child started afterwards end with the test: a test that crashes or is killed by
// its time limit leaves no server running behind it.
inline void endWithParent(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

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
