#include "peers/updater/ReleaseInstall.h"

#include "platform/Errors.h"
#include "platform/FileReplacement.h"
#include "updatefiles/FileVersion.h"
#include "updatefiles/UpdateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A release never brings these: they are this installation's, its enrolment included.
const QStringList installationFiles{u"data.ini"_s,        u"Data.dat"_s,    u"QvUpdate.ini"_s,
                                    u"ZZQv_Update.inf"_s, u"config.ini"_s,  u"site-ca.pem"_s,
                                    u"machine.pem"_s,     u"machine.key"_s};

// 1 MiB: the size of one read, and so also the step between two progress reports.
constexpr qint64 kChunk = 1 << 20;

// Lists, one name a line, the files a commit put in place, for a rollback.
const QString installedList = u".installed"_s;

// The first bytes of an ELF file: its identification and header.
bool readElfHeader(const QString &path, Elf64_Ehdr &header)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) &&
           file.read(reinterpret_cast<char *>(&header), sizeof header) == qint64(sizeof header) &&
           std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0;
}

// An ELF file of this machine's kind (class, byte order, architecture) and of the type
// wanted, whose program headers lie within it: what the loader takes for a program.
bool isElfOfThisMachine(const QString &path, bool library)
{
    static const auto own = [] {
        Elf64_Ehdr header{};
        readElfHeader(u"/proc/self/exe"_s, header);
        return header;
    }();
    Elf64_Ehdr header{};
    if (!readElfHeader(path, header) || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_CLASS] != own.e_ident[EI_CLASS] ||
        header.e_ident[EI_DATA] != own.e_ident[EI_DATA] || header.e_machine != own.e_machine)
        return false;
    if (library ? header.e_type != ET_DYN : header.e_type != ET_EXEC && header.e_type != ET_DYN)
        return false;
    const quint64 headers = quint64(header.e_phnum) * header.e_phentsize;
    return header.e_phnum > 0 && header.e_phentsize == sizeof(Elf64_Phdr) &&
           header.e_phoff + headers <= quint64(QFileInfo(path).size());
}

bool isLibraryName(const QString &name)
{
    return name.endsWith(u".so"_s) || name.contains(u".so."_s);
}

bool isProgram(const QFileInfo &info)
{
    return info.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

bool renameFile(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Opening read-only is enough for fsync() and also works for a folder, which is what commit()
// passes to make its renames durable.
bool syncPath(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void copyFile(const QString &from, const QString &to, qint64 &done, qint64 total,
              const ReleaseInstall::Progress &progress)
{
    const QString name = QFileInfo(from).fileName();
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw Exception(u"无法读取新版本的文件%1！"_s.arg(name));
    // Every write checked and synced: a full disk raises instead of staging a short file.
    FileReplacement out(to, in.permissions());
    QByteArray buffer;
    while (!in.atEnd()) {
        buffer = in.read(kChunk);
        if (buffer.isEmpty() && in.error() != QFile::NoError)
            throw Exception(u"无法读取新版本的文件%1！"_s.arg(name));
        out.write(buffer);
        done += buffer.size();
        if (progress)
            progress(done, total);
    }
    out.commit();
}

} // namespace

ReleaseInstall::ReleaseInstall(QString releaseFolder, QString installFolder)
    : m_release(std::move(releaseFolder))
    , m_install(std::move(installFolder))
{
}

QString ReleaseInstall::shellName()
{
    return u"WmsClient"_s;
}

QString ReleaseInstall::stagingFolder() const
{
    // Inside the installation rather than in a temporary directory, since rename() cannot move a
    // file across file systems.
    return m_install + u"/.QvUpdate-new"_s;
}

QStringList ReleaseInstall::releaseFiles() const
{
    const QDir folder(m_release);
    if (m_release.isEmpty() || !folder.exists())
        throw Exception(u"新版本目录%1不存在！"_s.arg(m_release));
    QStringList files;
    // QDir::Files leaves out subfolders, and hidden files are not listed without QDir::Hidden.
    for (const QFileInfo &info : folder.entryInfoList(QDir::Files, QDir::Name)) {
        if (installationFiles.contains(info.fileName(), Qt::CaseInsensitive))
            continue;
        files << info.fileName();
    }
    if (files.isEmpty())
        throw Exception(u"新版本目录%1中没有文件！"_s.arg(m_release));
    // The shell goes in last: until then the old shell and its old files stay together.
    if (files.removeAll(shellName()) > 0)
        files << shellName();
    return files;
}

void ReleaseInstall::stage(const Progress &progress)
{
    // Clears what an earlier, killed run may have left, so that stale files do not mix with the
    // new ones.
    discard();
    const QStringList files = releaseFiles();
    if (!QDir().mkpath(stagingFolder()))
        throw Exception(u"无法在程序目录%1中建立临时目录！"_s.arg(m_install));
    // Sizes are summed before the first copy so that progress has a fixed total.
    qint64 total = 0;
    for (const QString &name : files)
        total += QFileInfo(m_release + u'/' + name).size();
    qint64 done = 0;
    for (const QString &name : files) {
        copyFile(m_release + u'/' + name, stagingFolder() + u'/' + name, done, total, progress);
        m_staged << name;
    }
    if (progress)
        progress(total, total);
}

void ReleaseInstall::verifyFile(const QString &name) const
{
    const QString path = stagingFolder() + u'/' + name;
    const QFileInfo info(path);
    if (isLibraryName(name)) {
        // The loader itself says whether it takes the library (its dependencies included).
        void *handle = isElfOfThisMachine(path, true)
                           ? dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL)
                           : nullptr;
        if (!handle)
            throw Exception(u"新版本的库文件%1无法加载！"_s.arg(name));
        dlclose(handle);
    } else if ((name == shellName() || isProgram(info)) && !isElfOfThisMachine(path, false)) {
        throw Exception(u"新版本的文件%1不是可以运行的程序！"_s.arg(name));
    }
}

void ReleaseInstall::verify(const QString &version) const
{
    for (const QString &name : m_staged)
        verifyFile(name);
    if (!m_staged.contains(shellName()))
        return;
    const QString noted = FileVersionText(stagingFolder() + u'/' + shellName());
    if (noted != version)
        throw Exception(u"新版本的%1版本号为“%2”，与要安装的版本%3不符！"_s.arg(shellName(), noted,
                                                                                  version));
}

QString ReleaseInstall::previousFolder() const
{
    return UpdateFiles::previousReleaseFolder(m_install);
}

void ReleaseInstall::commit()
{
    // What an earlier update kept is the release now installed: this one replaces it.
    QDir(previousFolder()).removeRecursively();
    if (!QDir().mkpath(previousFolder()))
        throw Exception(u"无法在程序目录%1中建立临时目录！"_s.arg(m_install));
    WriteWholeFile(previousFolder() + u'/' + installedList, m_staged.join(u'\n').toUtf8());
    try {
        for (const QString &name : std::as_const(m_staged)) {
            const QString target = m_install + u'/' + name;
            if (QFileInfo::exists(target) && !renameFile(target, previousFolder() + u'/' + name))
                throw Exception(u"无法替换文件%1！"_s.arg(name));
            if (!renameFile(stagingFolder() + u'/' + name, target))
                throw Exception(u"无法替换文件%1！"_s.arg(name));
        }
    } catch (const Exception &) {
        rollback();
        throw;
    }
    syncPath(m_install);
    WriteWholeFile(UpdateFiles::replacedMark(m_install), {});
    m_staged.clear();
    discard();
}

bool ReleaseInstall::undoInterruptedCommit()
{
    if (!QFileInfo::exists(previousFolder()) ||
        QFileInfo::exists(UpdateFiles::replacedMark(m_install)))
        return false;
    rollback();
    return true;
}

void ReleaseInstall::rollback()
{
    QFile list(previousFolder() + u'/' + installedList);
    if (!list.open(QIODevice::ReadOnly)) {
        QDir(previousFolder()).removeRecursively(); // the list comes before any file moves
        return;
    }
    const QStringList names = QString::fromUtf8(list.readAll()).split(u'\n', Qt::SkipEmptyParts);
    list.close();
    // Old files back; a new file the old release did not have goes; a name a failed commit
    // never reached (its file still staged) was not touched.
    for (const QString &name : names) {
        const QString kept = previousFolder() + u'/' + name;
        const QString target = m_install + u'/' + name;
        if (QFileInfo::exists(kept))
            renameFile(kept, target);
        else if (!QFileInfo::exists(stagingFolder() + u'/' + name))
            QFile::remove(target);
    }
    syncPath(m_install);
    QDir(previousFolder()).removeRecursively();
}

void ReleaseInstall::discard()
{
    QDir(stagingFolder()).removeRecursively();
}
