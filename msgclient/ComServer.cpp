/*
 * Reads the start switches and keeps the D-Bus service file that lets the session bus start this
 * program. Registering writes that file under the user's data folder, with an Exec line that
 * passes -Embedding. A process the bus starts from it therefore parses to the Embedding mode,
 * which startedByBus() accepts. Registering and unregistering take the path from the same
 * function, so both must run with the same XDG_DATA_HOME to meet the same file.
 */
#include "msgclient/ComServer.h"

#include "common/QvMessageClient_TLB.h"
#include "platform/Errors.h"
#include "platform/FileReplacement.h"
#include "platform/SystemErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace ComServer {

namespace {

// A word of the Exec line, which the bus splits like a shell does.
QString shellQuoted(const QString &word)
{
    static const QString plain =
        u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+"_s;
    bool needsQuotes = word.isEmpty();
    for (const QChar c : word)
        needsQuotes = needsQuotes || !plain.contains(c);
    if (!needsQuotes)
        return word;
    QString quoted = word;
    // Inside single quotes nothing can be escaped, so each quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    quoted.replace(u"'"_s, u"'\\''"_s);
    return u'\'' + quoted + u'\'';
}

QString dataHome()
{
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    // The base-directory rules ignore a relative path.
    if (!home.isEmpty() && QDir::isAbsolutePath(home))
        return home;
    return QDir::homePath() + u"/.local/share"_s;
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine cmd;
    bool reg = false, unreg = false, automation = false, embedding = false;
    for (const QString &arg : arguments) {
        if (arg == u"--help"_s || arg == u"-h"_s || arg == u"/?"_s) {
            cmd.help = true;
            continue;
        }
        // A lone "-" or a word without a prefix leaves name empty, matches no switch and ends up
        // as unknown.
        const bool isSwitch = arg.size() >= 2 && (arg.at(0) == u'-' || arg.at(0) == u'/');
        const QString name = isSwitch ? arg.mid(1) : QString();
        auto is = [&](const QString &s) { return name.compare(s, Qt::CaseInsensitive) == 0; };
        if (is(u"RegServer"_s))
            reg = true;
        else if (is(u"UnregServer"_s))
            unreg = true;
        else if (is(u"Automation"_s))
            automation = true;
        else if (is(u"Embedding"_s))
            embedding = true;
        else if (is(u"Show"_s))
            cmd.showWindow = true;
        else if (cmd.unknown.isNull())
            cmd.unknown = arg;
    }
    // The order of the tests decides, not the order of the words: "-RegServer -UnregServer"
    // unregisters.
    if (unreg)
        cmd.mode = StartMode::UnregServer;
    else if (reg)
        cmd.mode = StartMode::RegServer;
    else if (embedding)
        cmd.mode = StartMode::Embedding;
    else if (automation)
        cmd.mode = StartMode::Automation;
    return cmd;
}

bool startedByBus(StartMode mode)
{
    return mode == StartMode::Automation || mode == StartMode::Embedding;
}

QString serviceFilePath()
{
    return dataHome() + u"/dbus-1/services/"_s + QString::fromLatin1(QVMESSAGE_DBUS_SERVICE) +
           u".service"_s;
}

QString serviceFileText(const QString &executable)
{
    return u"[D-BUS Service]\nName="_s + QString::fromLatin1(QVMESSAGE_DBUS_SERVICE) +
           u"\nExec="_s + shellQuoted(QFileInfo(executable).absoluteFilePath()) +
           u" -Embedding\n"_s;
}

void registerServer(const QString &executable)
{
    const QString path = serviceFilePath();
    // mkpath also succeeds when the folder already exists, so registering again just rewrites the
    // file.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw EFileError(u"无法创建文件夹“%1”"_s.arg(QFileInfo(path).absolutePath()));
    WriteWholeFile(path, serviceFileText(executable).toUtf8());
}

void unregisterServer()
{
    // By the system call: QFile reports the common reasons in English only.
    const QString path = serviceFilePath();
    const QByteArray name = QFile::encodeName(path);
    // A file that is already gone counts as removed, so this can be repeated.
    if (::unlink(name.constData()) == 0 || errno == ENOENT)
        return;
    // Saved first, since building the message may change errno.
    const int error = errno;
    throw EFileError(u"无法删除注册文件“%1”：%2"_s.arg(path, SystemErrorText(error)));
}

} // namespace ComServer
