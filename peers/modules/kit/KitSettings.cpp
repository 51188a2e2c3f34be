#include "peers/modules/kit/KitSettings.h"

#include "platform/IniFile.h"
#include "sdk/ModuleForm.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace KitSettings {

namespace {

QString ConfigFile(const QString &name)
{
    return QDir(WmsProgramFolder()).filePath(u"config/"_s + name);
}

QString GridLayoutFile()
{
    return ConfigFile(u"GridLayout.ini"_s);
}

// Operator IDs and form names as group names: nothing a key could not hold.
QString Group(QString text)
{
    text.replace(u'/', u'_').replace(u'\\', u'_');
    return text.isEmpty() ? u"_"_s : text;
}

// A section per operator, a key "grid\field" per column: the layout QSettings gave the file
// before, so that widths kept then still count.
QString WidthKeyPrefix(const QString &gridKey)
{
    return Group(gridKey) + u'\\';
}

} // namespace

ScannerThresholds Scanner()
{
    ScannerThresholds thresholds;
    const QSettings ini(ConfigFile(u"config.ini"_s), QSettings::IniFormat);
    bool ok = false;
    const int minChars = ini.value(u"Scanner/MinChars"_s).toInt(&ok);
    if (ok && minChars >= 2)
        thresholds.minChars = minChars;
    const int withinMs = ini.value(u"Scanner/WithinMs"_s).toInt(&ok);
    if (ok && withinMs > 0)
        thresholds.withinMs = withinMs;
    return thresholds;
}

QHash<QString, int> ColumnWidths(const QString &opId, const QString &gridKey)
{
    const QString prefix = WidthKeyPrefix(gridKey);
    QHash<QString, int> widths;
    for (const auto &[key, value] : TIniFile(GridLayoutFile()).ReadSectionValues(Group(opId))) {
        if (!key.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const int width = value.toInt();
        if (width > 0)
            widths.insert(key.mid(prefix.size()).toLower(), width);
    }
    return widths;
}

void SaveColumnWidths(const QString &opId, const QString &gridKey, const QHash<QString, int> &widths)
{
    QDir().mkpath(QFileInfo(GridLayoutFile()).path());
    TIniFile ini(GridLayoutFile());
    for (auto it = widths.cbegin(); it != widths.cend(); ++it)
        ini.WriteString(Group(opId), WidthKeyPrefix(gridKey) + it.key(), QString::number(it.value()));
}

} // namespace KitSettings
