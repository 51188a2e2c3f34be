#include "platform/IniFile.h"

#include "platform/AnsiCodec.h"
#include "platform/Errors.h"
#include "platform/FileReplacement.h"
#include "platform/StringRules.h"
#include "platform/Utf8.h"

#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Far above any settings file; a bigger one is not read at all.
constexpr qint64 kMaxIniBytes = 1024 * 1024;

struct IniText {
    QStringList lines;
    // Each line's bytes as read from a GBK file, written back unchanged unless the line is;
    // empty for a UTF-8 file, whose lines are all written again as GBK.
    QList<QByteArray> raw;
    bool utf8 = false;
    QString eol = u"\n"_s;
    QByteArray bytes; // the file as it was read
    // The file exists but is no regular file of a sane size (a FIFO, a device, a folder,
    // something huge): read as missing, never written over.
    bool unusable = false;
};

enum class FileRead { Done, Missing, Unusable };

// The file's bytes when it is a regular file within the bound. Opened without blocking and
// checked on the open descriptor, so that a FIFO can never stall the program.
FileRead readBounded(const QString &fileName, QByteArray &bytes)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return FileRead::Missing;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxIniBytes) {
        ::close(fd);
        return FileRead::Unusable;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return FileRead::Missing;
    }
    bytes = file.read(kMaxIniBytes + 1);
    return bytes.size() <= kMaxIniBytes ? FileRead::Done : FileRead::Unusable; // grown since
}

// A byte-order mark, or valid UTF-8, reads as UTF-8 (plain ASCII reads the same either way);
// anything else as GBK. Short GBK text can be valid UTF-8 by chance, but our settings files
// come either from us (GBK, mostly ASCII) or from a UTF-8 editor.
bool isUtf8(const QByteArray &bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF") ||
           isValidUtf8(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size());
}

// A GBK line, decoded so that a section header's closing ']' stays one: after a lead byte
// it would otherwise be taken as the second byte of a character ("[ab\x81]").
QString decodeGbkLine(const QByteArray &line)
{
    const QByteArray t = line.trimmed();
    if (t.size() >= 2 && t.startsWith('[') && t.endsWith(']'))
        return u'[' + Ansi::decode(t.mid(1, t.size() - 2)) + u']';
    return Ansi::decode(line);
}

// The lines of a file's bytes as the reader sees them.
IniText decodeLines(QByteArray bytes)
{
    IniText ini;
    ini.bytes = bytes;
    if (bytes.contains("\r\n"))
        ini.eol = u"\r\n"_s;
    ini.utf8 = isUtf8(bytes);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    bytes.replace("\r\n", "\n");
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QByteArray &line : std::as_const(lines))
        ini.lines.append(ini.utf8 ? QString::fromUtf8(line) : decodeGbkLine(line));
    if (!ini.utf8)
        ini.raw = std::move(lines);
    return ini;
}

IniText readLines(const QString &fileName)
{
    QByteArray bytes;
    const FileRead read = readBounded(fileName, bytes);
    if (read == FileRead::Done)
        return decodeLines(std::move(bytes));
    IniText ini;
    ini.unusable = read == FileRead::Unusable;
    return ini;
}

// A name that GBK cannot hold would be written as something that never reads back.
void requireGbk(const QString &fileName, const QString &what, const QString &name)
{
    bool lossless = true;
    Ansi::encode(name, &lossless);
    if (!lossless)
        throw EFileError(u"无法写入文件“%1”：%2“%3”含有GBK不能表示的字符"_s.arg(fileName, what, name));
}

// "[name]" gives name; anything else gives a null text.
QString sectionName(const QString &line)
{
    const QString t = Trim(line);
    if (t.size() >= 2 && t.startsWith(u'[') && t.endsWith(u']'))
        return Trim(t.mid(1, t.size() - 2));
    return {};
}

bool keyOf(const QString &line, QString &key, QString &value)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0)
        return false;
    key = Trim(line.left(eq));
    value = Trim(line.mid(eq + 1));
    return !key.isEmpty() && !key.startsWith(u';');
}

// What a line is to the reader: a section, a key with its value, or nothing it reads.
struct LineReading {
    enum Kind { Nothing, Section, Key } kind = Nothing;
    QString name;
    QString value;
    bool operator==(const LineReading &) const = default;
};

LineReading readingOf(const QString &line)
{
    const QString name = sectionName(line);
    if (!name.isNull())
        return {LineReading::Section, name, {}};
    QString key, value;
    if (keyOf(line, key, value))
        return {LineReading::Key, key, value};
    return {};
}

// A line of the file to be written: its bytes, what it must read as, and the line of the
// old file it comes from (-1 for one the write adds).
struct PlannedLine {
    QByteArray bytes;
    LineReading reading;
    qsizetype from = -1;
};

// The new file must read as planned: a line of a UTF-8 file loses in GBK what GBK cannot
// hold (bytes that were no UTF-8 among them), and written bytes can change how the whole
// file is decoded (GBK that happens to be valid UTF-8, or the last non-UTF-8 line replaced).
void requireReadsBack(const QString &fileName, const IniText &old, const QByteArray &text,
                      const QList<PlannedLine> &planned, const QString &section, const QString &key)
{
    const QStringList lines = decodeLines(text).lines;
    for (qsizetype i = 0; i < planned.size(); ++i) {
        const PlannedLine &line = planned.at(i);
        if (lines.size() == planned.size() && readingOf(lines.at(i)) == line.reading)
            continue;
        if (line.from < 0 || lines.size() != planned.size())
            throw EFileError(u"无法写入文件“%1”：节“%2”的键“%3”写入后不能原样读出"_s.arg(
                fileName, section, key));
        bool lossless = true;
        if (old.utf8)
            Ansi::encode(old.lines.at(line.from), &lossless);
        throw EFileError((lossless ? u"无法写入文件“%1”：写入后第%2行会读成别的内容"_s
                                   : u"无法写入文件“%1”：第%2行含有GBK不能表示的字符"_s)
                             .arg(fileName)
                             .arg(line.from + 1));
    }
}

} // namespace

TIniFile::TIniFile(QString fileName)
    : m_fileName(std::move(fileName))
{
}

QList<std::pair<QString, QString>> TIniFile::ReadSectionValues(const QString &section) const
{
    const IniText ini = readLines(m_fileName);
    QList<std::pair<QString, QString>> values;
    bool inSection = false;
    for (const QString &line : ini.lines) {
        const QString name = sectionName(line);
        if (!name.isNull()) {
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        QString k, v;
        if (inSection && keyOf(line, k, v))
            values.append({k, v});
    }
    return values;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    for (const auto &[k, v] : ReadSectionValues(section)) {
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return v;
    }
    return def;
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    int value = def;
    return TryStrToInt(ReadString(section, key, QString()), value) ? value : def;
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    const IniText ini = readLines(m_fileName);
    if (ini.unusable)
        throw EFileError(u"无法写入文件“%1”：它不是普通文件"_s.arg(m_fileName));
    requireGbk(m_fileName, u"键名"_s, key);
    qsizetype sectionAt = -1;
    qsizetype insertAt = -1; // after the last entry of the section
    qsizetype replaceAt = -1;
    for (qsizetype i = 0; i < ini.lines.size() && replaceAt < 0; ++i) {
        const QString name = sectionName(ini.lines.at(i));
        if (!name.isNull()) {
            if (sectionAt >= 0)
                break;
            if (name.compare(section, Qt::CaseInsensitive) == 0)
                sectionAt = insertAt = i;
            continue;
        }
        if (sectionAt < 0)
            continue;
        QString k, v;
        if (keyOf(ini.lines.at(i), k, v) && k.compare(key, Qt::CaseInsensitive) == 0)
            replaceAt = i;
        else if (!Trim(ini.lines.at(i)).isEmpty())
            insertAt = i;
    }
    // A GBK file keeps its lines' bytes; a UTF-8 one is written again as GBK.
    QList<PlannedLine> out;
    for (qsizetype i = 0; i < ini.lines.size(); ++i)
        out.append({ini.utf8 ? Ansi::encode(ini.lines.at(i)) : ini.raw.at(i),
                    readingOf(ini.lines.at(i)), i});
    const PlannedLine entry{Ansi::encode(key + u'=' + value),
                            {LineReading::Key, Trim(key), Trim(value)}};
    if (replaceAt >= 0) {
        out[replaceAt] = entry;
    } else if (sectionAt >= 0) {
        out.insert(insertAt + 1, entry);
    } else {
        requireGbk(m_fileName, u"节名"_s, section); // an existing one keeps its own bytes
        if (!out.isEmpty() && !out.last().bytes.trimmed().isEmpty())
            out.append(PlannedLine{});
        out.append({Ansi::encode(u'[' + section + u']'), {LineReading::Section, Trim(section), {}}});
        out.append(entry);
    }
    const QByteArray eol = ini.eol.toLatin1();
    QByteArray text;
    for (const PlannedLine &line : std::as_const(out))
        text += line.bytes + eol;
    requireReadsBack(m_fileName, ini, text, out, section, key);
    // A value written again as it stands (the updater's title at every start) costs no
    // replacement of the file and no wait for the disk.
    if (text != ini.bytes)
        WriteWholeFile(m_fileName, text);
}
