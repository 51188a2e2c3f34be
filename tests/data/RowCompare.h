#pragma once

#include "data/DataPacket.h"

#include <QDateTime>
#include <QString>

// Rows equal value for value and type for type (QVariant's == would call 1 and 1.0 equal),
// with date-times in UTC. Returns the first difference, or an empty text.
inline QString rowsDiffer(const QList<Row> &actual, const QList<Row> &expected)
{
    using namespace Qt::StringLiterals;
    if (actual.size() != expected.size())
        return u"%1 rows, expected %2"_s.arg(actual.size()).arg(expected.size());
    for (qsizetype r = 0; r < actual.size(); ++r) {
        if (actual[r].size() != expected[r].size())
            return u"row %1 has %2 values, expected %3"_s.arg(r).arg(actual[r].size()).arg(expected[r].size());
        for (qsizetype c = 0; c < actual[r].size(); ++c) {
            const QVariant &a = actual[r][c];
            const QVariant &e = expected[r][c];
            bool same = a.typeId() == e.typeId() && a == e;
            if (same && a.typeId() == QMetaType::QDateTime)
                same = a.toDateTime().timeSpec() == Qt::UTC;
            if (!same)
                return u"row %1 value %2: %3 (%4), expected %5 (%6)"_s.arg(r).arg(c)
                    .arg(a.toString(), QString::fromLatin1(a.typeName()), e.toString(),
                         QString::fromLatin1(e.typeName()));
        }
    }
    return {};
}
