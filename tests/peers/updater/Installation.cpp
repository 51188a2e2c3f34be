/*
 * Builds two temporary folders, an installation at a given release and a newer release to offer
 * it, and runs and watches the programs of the first. setUp() has to come before start(), since it
 * puts the programs there. Processes are found by the folder their executable lies in, not by
 * handle, so endAll() also ends an updater or shell that another program started.
 */
#include "Installation.h"

#include "platform/AnsiCodec.h"
#include "platform/system/ProcessList.h"
#include "support/ProcessStop.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtEndian>

#include <csignal>

using namespace Qt::StringLiterals;

// versionNote() spells the same version out in bytes, so the two have to change together.
const QString Installation::newVersion = u"2.8.0.0"_s;

namespace {

const QString bin = QStringLiteral(WMS_BIN_DIR);

// The version note of a program built as 2.8.0.0.
QByteArray versionNote()
{
    QByteArray note;
    // The ELF note header, little-endian: 4 bytes of name, 8 of content, type 1. The sizes must
    // match what is appended below.
    for (quint32 word : {4u, 8u, 1u})
        note.append(reinterpret_cast<const char *>(&(word = qToLittleEndian(word))), 4);
    // The explicit length keeps the closing NUL, which the name size counts.
    note.append("WMS\0", 4);
    // Major and minor share the first word, 2 << 16 | 8, for 2.8; the second holds the last two
    // zeros.
    for (quint32 word : {0x00020008u, 0u})
        note.append(reinterpret_cast<const char *>(&(word = qToLittleEndian(word))), 4);
    return note;
}

bool copyProgram(const QString &from, const QString &to)
{
    return QFile::copy(from, to) &&
           QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

Installation::Installation() = default;

Installation::~Installation()
{
    // Runs before the members go, so the processes are ended before their folders are removed.
    endAll();
}

bool Installation::setUp(int serverPort, const QString &installedVersion, QString *why)
{
    const auto fail = [why](const QString &text) {
        *why = text;
        return false;
    };
    if (!copyProgram(bin + u"/WmsClient"_s, file(u"WmsClient"_s)) ||
        !copyProgram(bin + u"/QvUpdate"_s, file(u"QvUpdate"_s)) ||
        !copyProgram(bin + u"/wms-tls.so"_s, file(u"wms-tls.so"_s)))
        return fail(u"cannot copy the programs"_s);
    if (!write(file(u"data.ini"_s), Ansi::encode(u"[connect]\nport=%1\n"_s.arg(serverPort))) ||
        !write(file(u"ZZQv_Update.inf"_s),
               Ansi::encode(u"[Version]\nVersion=%1\n"_s.arg(installedVersion))))
        return fail(u"cannot write the configuration"_s);

    // The new release: the shell with the note of 2.8.0.0, its TLS plug-in, a file of its own,
    // and a data.ini of the publisher's that must never reach an installation.
    if (!stampNewVersion(bin + u"/WmsClient"_s, releaseFile(u"WmsClient"_s), why))
        return false;
    if (!copyProgram(bin + u"/wms-tls.so"_s, releaseFile(u"wms-tls.so"_s)))
        return fail(u"cannot copy the TLS plug-in"_s);
    if (!write(releaseFile(u"release.txt"_s), Ansi::encode(u"新版本说明"_s)) ||
        !write(releaseFile(u"data.ini"_s), "[connect]\nport=1\n"))
        return fail(u"cannot write the release"_s);
    return true;
}

bool Installation::stampNewVersion(const QString &program, const QString &copy, QString *why) const
{
    const QString note = m_release.filePath(u".note"_s);
    write(note, versionNote());
    QProcess objcopy;
    objcopy.start(u"objcopy"_s,
                  {u"--update-section"_s, u".note.wms.version="_s + note, program, copy});
    const bool done = objcopy.waitForFinished(60000) && objcopy.exitCode() == 0;
    if (!done)
        *why = u"objcopy: "_s + QString::fromUtf8(objcopy.readAllStandardError());
    // The note lies in the release folder itself and must not be offered with it.
    QFile::remove(note);
    return done;
}

QList<qint64> Installation::running() const
{
    QList<qint64> pids;
    // The closing slash keeps out a neighbour: /tmp/ab/x does not start with /tmp/a/.
    const QString folder = QFileInfo(dir()).canonicalFilePath() + u'/';
    for (const ProcessList::Process &p : ProcessList::snapshot())
        if (p.executable.startsWith(folder))
            pids << p.pid;
    return pids;
}

void Installation::endAll()
{
    for (qint64 pid : running())
        ::kill(pid_t(pid), SIGKILL);
    // A killed process takes a moment to vanish, so wait, but at most ten seconds.
    QDeadlineTimer deadline(10000);
    while (!running().isEmpty() && !deadline.hasExpired())
        QThread::msleep(20);
}

void Installation::start(QProcess &process, const QString &program) const
{
    // waitFor() reads one channel; merged, it sees the error output too.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(dir());
    endWithParent(process);
    process.start(file(program), {});
    process.waitForStarted(30000);
}

QByteArray Installation::read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool Installation::write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool Installation::waitFor(QProcess &process, const QString &text, QString *seen, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Output is read before the end is tested, so the last words of a process that has ended still
    // count.
    while (true) {
        *seen += QString::fromUtf8(process.readAll());
        if (seen->contains(text))
            return true;
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}
