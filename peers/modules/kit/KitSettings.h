#pragma once

#include <QHash>
#include <QString>

// Settings of the module forms, in the shell's program folder (WmsProgramFolder()) as the
// shell keeps its own: the scanner's thresholds in config/config.ini ([Scanner]) and the
// operators' column widths in config/GridLayout.ini.
namespace KitSettings {

// A scan is at least MinChars characters (default 6) typed within WithinMs (default 150)
// milliseconds before its Return.
struct ScannerThresholds {
    int minChars = 6;
    int withinMs = 150;
};
ScannerThresholds Scanner();

// Column widths of one grid of one form for one operator, by field name in lower case.
QHash<QString, int> ColumnWidths(const QString &opId, const QString &gridKey);
// Written whole: a file that cannot be written stays as it was and raises EFileError
// ("无法写入文件“…/config/GridLayout.ini”：磁盘空间不足").
void SaveColumnWidths(const QString &opId, const QString &gridKey, const QHash<QString, int> &widths);

} // namespace KitSettings
