/*
 * Translates between field types and their names in a packet through one table, searched in both
 * directions; a new type needs its entry here.
 */
#include "data/FieldDef.h"

using namespace Qt::StringLiterals;

namespace {
struct TypeName {
    FieldType type;
    QStringView name;
};
constexpr TypeName typeNames[] = {
    {FieldType::String, u"string"},   {FieldType::Integer, u"integer"},
    {FieldType::Float, u"float"},     {FieldType::Boolean, u"boolean"},
    {FieldType::DateTime, u"datetime"}, {FieldType::Bytes, u"bytes"},
};
} // namespace

QStringView fieldTypeName(FieldType type)
{
    for (const auto &t : typeNames)
        if (t.type == type)
            return t.name;
    return {};
}

// The comparison is case-sensitive: "String" is unknown. On failure type is left unchanged.
bool fieldTypeFromName(const QString &name, FieldType &type)
{
    for (const auto &t : typeNames)
        if (t.name == name) {
            type = t.type;
            return true;
        }
    return false;
}
