#include "platform/system/ProcessList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

QString readFirstWord(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // cmdline holds the arguments separated by zero bytes.
    const QByteArray bytes = file.read(4096);
    return QFile::decodeName(bytes.left(bytes.indexOf('\0')));
}

QString readLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(file.readLine(256)).trimmed();
}

// The executable of one process: the exe link where we may read it (our own processes),
// else the first word of its command line, else its short command name.
QString executableOf(const QString &dir)
{
    QString exe = QFileInfo(dir + u"/exe"_s).symLinkTarget();
    if (!exe.isEmpty()) {
        static const QString deleted = u" (deleted)"_s;
        if (exe.endsWith(deleted))
            exe.chop(deleted.size());
        return exe;
    }
    const QString first = readFirstWord(dir + u"/cmdline"_s);
    if (!first.isEmpty())
        return first;
    return readLine(dir + u"/comm"_s);
}

} // namespace

namespace ProcessList {

QList<Process> snapshot()
{
    QList<Process> out;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        Process p;
        p.pid = pid;
        p.executable = executableOf(u"/proc/"_s + entry);
        if (p.executable.isEmpty())
            continue; // the process ended during the walk
        p.name = p.executable.section(u'/', -1);
        out.append(p);
    }
    return out;
}

bool IsProcessRunning(const QString &name)
{
    const QList<Process> processes = snapshot();
    for (const Process &p : processes) {
        if (p.name.compare(name, Qt::CaseInsensitive) == 0 ||
            p.executable.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace ProcessList
