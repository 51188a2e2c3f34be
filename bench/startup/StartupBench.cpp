// startup: from starting WmsClient to its login dialog painted, against the same for a
// minimal dialog (wms-bench-dialog), on a private X server and session bus, the client with an
// account set and an update server (the real wms-appserver). A window counts as painted
// once a row across its middle no longer shows what the screen showed there before it: our
// windows have no background of their own, so the first paint is the first change.
#include "bench/Bench.h"
#include "bench/PrivateBus.h"

#include "support/ShellFixture.h"
#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <thread>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int starts = 20; // of each, alternating
const QString loginTitle = u"Orvalt自动分拣系统登陆"_s;
const QString dialogTitle = u"wms-bench-dialog"_s;

// A window may go between listing it and reading it: no error ends the bench.
int ignoreXError(Display *, XErrorEvent *)
{
    return 0;
}

struct XImageFree {
    void operator()(XImage *image) const { XDestroyImage(image); }
};
using Image = std::unique_ptr<XImage, XImageFree>;

class XScreenView final {
public:
    explicit XScreenView(const QByteArray &display)
        : m_display(XOpenDisplay(display.constData()))
    {
        if (!m_display)
            throw Bench::Failure(u"cannot open the private X display"_s);
        XSetErrorHandler(ignoreXError);
        m_root = DefaultRootWindow(m_display);
        m_netWmName = XInternAtom(m_display, "_NET_WM_NAME", False);
        m_utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        XWindowAttributes root;
        XGetWindowAttributes(m_display, m_root, &root);
        m_empty.reset(XGetImage(m_display, m_root, 0, 0, unsigned(root.width),
                                unsigned(root.height), AllPlanes, ZPixmap));
    }
    ~XScreenView() { XCloseDisplay(m_display); }

    // The viewable top-level window of this title, or 0.
    Window find(const QString &title) const
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (!XQueryTree(m_display, m_root, &root, &parent, &children, &count))
            return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(m_display, children[i], &attributes) &&
                attributes.map_state == IsViewable && name(children[i]) == title)
                found = children[i];
        }
        XFree(children);
        return found;
    }

    // At least half of the middle row differs from the empty screen there.
    bool painted(Window window) const
    {
        XWindowAttributes a;
        if (!XGetWindowAttributes(m_display, window, &a) || a.map_state != IsViewable)
            return false;
        const int row = a.height / 2;
        const Image image(XGetImage(m_display, window, 0, row, unsigned(a.width), 1, AllPlanes, ZPixmap));
        if (!image)
            return false;
        int changed = 0;
        for (int x = 0; x < a.width; ++x) {
            if (XGetPixel(image.get(), x, 0) != XGetPixel(m_empty.get(), a.x + x, a.y + row))
                ++changed;
        }
        return changed * 2 >= a.width;
    }

private:
    QString name(Window window) const
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(m_display, window, m_netWmName, 0, 1024, False, m_utf8, &type,
                               &format, &items, &after, &data) != Success || !data)
            return {};
        const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(items));
        XFree(data);
        return text;
    }

    Display *m_display;
    Window m_root = 0;
    Atom m_netWmName = 0, m_utf8 = 0;
    Image m_empty;
};

// Milliseconds from the start of the program to its window of this title painted. The
// program (and a wrapper's children) end before the next start, their window gone.
double timeToPainted(const XScreenView &screen, const QString &program, const QString &title,
                     const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    // WMS_BENCH_CLIENT_WRAPPER puts a command before both programs (strace -f -tt -T, say).
    QStringList command = QProcess::splitCommand(qEnvironmentVariable("WMS_BENCH_CLIENT_WRAPPER"));
    command << program;
    QElapsedTimer clock;
    clock.start();
    process.start(command.takeFirst(), command);
    Window window = 0;
    double ms = -1;
    while (clock.elapsed() < 30000 && process.state() != QProcess::NotRunning) {
        if (!window)
            window = screen.find(title);
        if (window && screen.painted(window)) {
            ms = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (process.state() != QProcess::NotRunning) {
        ::kill(-pid_t(process.processId()), SIGTERM);
        if (!process.waitForFinished(10000))
            ::kill(-pid_t(process.processId()), SIGKILL);
        process.waitForFinished(5000);
    }
    QElapsedTimer gone;
    gone.start();
    while (screen.find(title) && gone.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (ms < 0)
        throw Bench::Failure(u"%1 painted no window \"%2\" within 30 s"_s.arg(program, title));
    return ms;
}

} // namespace

BENCH(startup)
{
    QTemporaryDir busDir;
    Bench::Child bus;
    Bench::startPrivateBus(busDir, bus);
    XvfbDisplay display;
    QByteArray xWhy;
    if (!display.start(&xWhy))
        throw Bench::Failure(QString::fromUtf8(xWhy));
    ShellFixture shell;
    QString why;
    if (!shell.startServer(&why))
        throw Bench::Failure(u"the application server did not start: "_s + why);
    const QString client = shell.filePath(u"WmsClient"_s);
    if (!QFile::copy(QCoreApplication::applicationDirPath() + u"/WmsClient"_s, client))
        throw Bench::Failure(u"cannot copy WmsClient"_s);
    const QString dialog = QCoreApplication::applicationDirPath() + u"/wms-bench-dialog"_s;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, QString::fromLatin1(display.name()));
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    const XScreenView screen(display.name());

    // One of each untimed: the first start fills the caches of fonts and files.
    timeToPainted(screen, dialog, dialogTitle, env);
    timeToPainted(screen, client, loginTitle, env);
    QList<double> minimal, login;
    for (int i = 0; i < starts; ++i) {
        minimal << timeToPainted(screen, dialog, dialogTitle, env);
        login << timeToPainted(screen, client, loginTitle, env);
    }
    const double minimalMs = Bench::median(minimal);
    const double loginMs = Bench::median(login);
    const double slowest = *std::max_element(login.begin(), login.end());
    Bench::print(u"  start to painted, median of %1 alternating starts: WmsClient's login %2 ms "
                 "(slowest %3 ms), a minimal dialog %4 ms (slowest %5 ms)"_s.arg(starts)
                     .arg(loginMs, 0, 'f', 1)
                     .arg(slowest, 0, 'f', 1)
                     .arg(minimalMs, 0, 'f', 1)
                     .arg(*std::max_element(minimal.begin(), minimal.end()), 0, 'f', 1));
    Bench::target(u"login painted / minimal dialog painted, medians"_s, loginMs / minimalMs, 1.2);
    Bench::target(u"slowest login start / minimal dialog's median"_s, slowest / minimalMs, 2.0);
}
