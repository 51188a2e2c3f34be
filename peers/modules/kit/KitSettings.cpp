#include "peers/modules/kit/KitSettings.h"

#include "sdk/ModuleForm.h"

#include <QDir>
#include <QSettings>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace KitSettings {

namespace {

QString ConfigFile(const QString &name)
{
    return QDir(WmsProgramFolder()).filePath(u"config/"_s + name);
}

// Operator IDs and form names as group names: nothing a key could not hold.
QString Group(QString text)
{
    text.replace(u'/', u'_').replace(u'\\', u'_');
    return text.isEmpty() ? u"_"_s : text;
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
    QSettings ini(ConfigFile(u"GridLayout.ini"_s), QSettings::IniFormat);
    ini.beginGroup(Group(opId) + u'/' + Group(gridKey));
    QHash<QString, int> widths;
    for (const QString &field : ini.childKeys()) {
        const int width = ini.value(field).toInt();
        if (width > 0)
            widths.insert(field.toLower(), width);
    }
    return widths;
}

void SaveColumnWidths(const QString &opId, const QString &gridKey, const QHash<QString, int> &widths)
{
    QSettings ini(ConfigFile(u"GridLayout.ini"_s), QSettings::IniFormat);
    ini.beginGroup(Group(opId) + u'/' + Group(gridKey));
    for (auto it = widths.cbegin(); it != widths.cend(); ++it)
        ini.setValue(it.key(), it.value());
}

} // namespace KitSettings
