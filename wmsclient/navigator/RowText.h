#pragma once

#include "data/DataSet.h"

// A column of the current row as text; a closed or empty data set has no row and gives "".
inline QString RowText(TDataSet &set, const QString &column)
{
    if (!set.Active() || set.IsEmpty())
        return {};
    return set.FieldByName(column).AsString();
}
