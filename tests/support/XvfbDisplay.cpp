/*
 * Starts Xvfb as a child process and learns its display number through a pipe. start() must
 * succeed before name() is useful; useOwnXServer then exports that name to the environment, which
 * the application object reads when it is created. The destructor sends SIGTERM and waits, so no
 * zombie remains.
 */
#include "support/XvfbDisplay.h"

#include <QElapsedTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr int kStartBoundMs = 20000;
}

XvfbDisplay::~XvfbDisplay()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
}

bool XvfbDisplay::start(QByteArray *why)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        *why = "pipe failed";
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        *why = "fork failed";
        return false;
    }
    // The child keeps the write end open across exec for the server to report on. If exec fails,
    // _exit closes it and the parent reads end of file.
    if (pid == 0) {
        ::close(fds[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const QByteArray fd = QByteArray::number(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x1024x24",
                 "-nolisten", "tcp", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    // Stored before the wait, so the destructor also ends a server whose start failed. The parent
    // must close its write end, or it would not see end of file when the child dies.
    m_pid = pid;
    ::close(fds[1]);
    QByteArray number;
    QElapsedTimer clock;
    clock.start();
    while (!number.endsWith('\n') && !clock.hasExpired(kStartBoundMs)) {
        pollfd reader{fds[0], POLLIN, 0};
        const int ready = ::poll(&reader, 1, int(kStartBoundMs - clock.elapsed()));
        // An interrupted poll is repeated with only the remaining time.
        if (ready < 0 && errno == EINTR)
            continue;
        char c = 0;
        if (ready <= 0 || ::read(fds[0], &c, 1) != 1)
            break;
        number.append(c);
    }
    ::close(fds[0]);
    if (!number.endsWith('\n')) {
        *why = "Xvfb did not report its display (is it installed?)";
        return false;
    }
    m_name = ':' + number.trimmed();
    return true;
}

void useOwnXServer(XvfbDisplay &display)
{
    QByteArray why;
    if (!display.start(&why)) {
        std::fprintf(stderr, "%s\n", why.constData());
        std::exit(1);
    }
    ::setenv("DISPLAY", display.name().constData(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
}
