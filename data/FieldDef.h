#pragma once

#include <QList>
#include <QString>

enum class FieldType { String, Integer, Float, Boolean, DateTime, Bytes };

struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0; // characters, for strings; 0 otherwise

    friend bool operator==(const FieldDef &, const FieldDef &) = default;
};

using FieldDefs = QList<FieldDef>;

// "string", "integer", ... as the packet names them; false for an unknown name.
QStringView fieldTypeName(FieldType type);
bool fieldTypeFromName(const QString &name, FieldType &type);
