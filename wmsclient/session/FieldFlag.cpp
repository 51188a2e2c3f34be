/*
 * Reduces a field's value to true or false according to the type it arrives in; a type without a
 * case of its own counts as false.
 */
#include "wmsclient/session/FieldFlag.h"

#include "data/DataSet.h"
#include "platform/StringRules.h"

using namespace Qt::StringLiterals;

bool FieldFlag(const TField &field)
{
    const QVariant value = field.Value();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong() != 0;
    case QMetaType::Double:
        return value.toDouble() != 0.0;
    case QMetaType::QString: {
        const QString text = Trim(value.toString());
        int number = 0;
        // Integer text goes by its value: "0" is false, "2" is true.
        if (TryStrToInt(text, number))
            return number != 0;
        // Other text is true only when it spells "true" in any letter case, so "yes" is false.
        return text.compare(u"true"_s, Qt::CaseInsensitive) == 0;
    }
    default:
        return false;
    }
}
