#pragma once

#include <QString>

// The Chinese column heading of a field of the demo database (names compared ignoring
// case); a field it does not know keeps its own name.
QString ColumnCaption(const QString &fieldName);
