/*
 * Gives the benchmark a D-Bus session bus of its own: writes a configuration, points the
 * environment at the new socket, starts dbus-daemon and connects to it. Call it before anything
 * uses sessionBus(), which keeps its first connection. The daemon's Child should end before the
 * directory that holds its socket.
 */
#include "bench/PrivateBus.h"

#include "bench/Bench.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDir>
#include <QFile>

#include <csignal>

using namespace Qt::StringLiterals;

Bench::Child::~Child()
{
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(10000))
        process.kill();
    // Collects the process after kill(); returns at once if SIGTERM was enough.
    process.waitForFinished(5000);
}

void Bench::startPrivateBus(const QTemporaryDir &dir, Child &daemon)
{
    const QString socket = dir.filePath(u"bus"_s);
    QFile config(dir.filePath(u"bus.conf"_s));
    if (!config.open(QIODevice::WriteOnly))
        throw Failure(u"cannot write the bus configuration"_s);
    config.write(
        u"<busconfig><type>session</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>"
        "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
        "</busconfig>\n"_s.arg(socket)
            .toUtf8());
    config.close();
    QDir().mkpath(dir.filePath(u"run"_s));
    // A runtime directory must be open to its owner alone (0700), whatever the umask gave.
    QFile::setPermissions(dir.filePath(u"run"_s),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("DBUS_SESSION_BUS_ADDRESS", (u"unix:path="_s + socket).toUtf8());
    qputenv("XDG_RUNTIME_DIR", dir.filePath(u"run"_s).toUtf8());
    qputenv("XDG_DATA_HOME", dir.filePath(u"data"_s).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // With --nofork the daemon stays the process that QProcess tracks, so ~Child() can end it.
    daemon.process.start(u"dbus-daemon"_s, {u"--nofork"_s, u"--print-address"_s,
                                            u"--config-file="_s + config.fileName()});
    // The printed address shows that the daemon is listening; only then is sessionBus() tried.
    if (!daemon.process.waitForReadyRead(20000) || !QDBusConnection::sessionBus().isConnected())
        throw Failure(u"cannot start a private dbus-daemon: "_s +
                      QDBusConnection::sessionBus().lastError().message());
}
