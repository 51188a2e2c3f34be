#include "platform/IniFile.h"

#include "platform/AnsiCodec.h"
#include "platform/Errors.h"
#include "platform/StringRules.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

struct IniText {
    QStringList lines;
    QString eol = u"\n"_s;
};

IniText readLines(const QString &fileName)
{
    IniText ini;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return ini;
    const QByteArray bytes = file.readAll();
    if (bytes.contains("\r\n"))
        ini.eol = u"\r\n"_s;
    QString text = Ansi::decode(bytes);
    text.replace(u"\r\n"_s, u"\n"_s);
    ini.lines = text.split(u'\n');
    if (!ini.lines.isEmpty() && ini.lines.last().isEmpty())
        ini.lines.removeLast();
    return ini;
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

} // namespace

TIniFile::TIniFile(QString fileName)
    : m_fileName(std::move(fileName))
{
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const IniText ini = readLines(m_fileName);
    bool inSection = false;
    for (const QString &line : ini.lines) {
        const QString name = sectionName(line);
        if (!name.isNull()) {
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        QString k, v;
        if (inSection && keyOf(line, k, v) && k.compare(key, Qt::CaseInsensitive) == 0)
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
    IniText ini = readLines(m_fileName);
    const QString entry = key + u'=' + value;
    qsizetype sectionAt = -1;
    qsizetype insertAt = -1; // after the last entry of the section
    for (qsizetype i = 0; i < ini.lines.size(); ++i) {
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
        if (keyOf(ini.lines.at(i), k, v)) {
            if (k.compare(key, Qt::CaseInsensitive) == 0) {
                ini.lines[i] = entry;
                insertAt = -2;
                break;
            }
            insertAt = i;
        } else if (!Trim(ini.lines.at(i)).isEmpty()) {
            insertAt = i;
        }
    }
    if (sectionAt < 0) {
        if (!ini.lines.isEmpty() && !Trim(ini.lines.last()).isEmpty())
            ini.lines.append(QString());
        ini.lines.append(u'[' + section + u']');
        ini.lines.append(entry);
    } else if (insertAt != -2) {
        ini.lines.insert(insertAt + 1, entry);
    }

    QSaveFile file(m_fileName);
    const QByteArray bytes = Ansi::encode(ini.lines.join(ini.eol) + ini.eol);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EFileError(u"Unable to write to %1"_s.arg(m_fileName));
}
