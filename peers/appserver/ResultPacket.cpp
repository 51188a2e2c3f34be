#include "peers/appserver/ResultPacket.h"

#include "data/DataPacket.h"
#include "peers/appserver/SqliteDb.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Rows held back while an expression column still waits for its first non-null value;
// after that many rows the column is taken as text.
constexpr int lookAheadRows = 256;

struct TypeRule {
    const char *prefix;
    FieldType type;
};
// Checked in order: "bigint" before "bit", "datetime" before "date".
constexpr TypeRule typeRules[] = {
    {"nvarchar", FieldType::String},  {"varchar", FieldType::String},
    {"nchar", FieldType::String},     {"char", FieldType::String},
    {"ntext", FieldType::String},     {"text", FieldType::String},
    {"bigint", FieldType::Integer},   {"smallint", FieldType::Integer},
    {"tinyint", FieldType::Integer},  {"integer", FieldType::Integer},
    {"int", FieldType::Integer},      {"bit", FieldType::Boolean},
    {"boolean", FieldType::Boolean},  {"bool", FieldType::Boolean},
    {"float", FieldType::Float},      {"real", FieldType::Float},
    {"double", FieldType::Float},     {"money", FieldType::Float},
    {"smallmoney", FieldType::Float}, {"decimal", FieldType::Float},
    {"numeric", FieldType::Float},    {"datetime", FieldType::DateTime},
    {"smalldatetime", FieldType::DateTime}, {"date", FieldType::DateTime},
    {"timestamp", FieldType::DateTime}, {"blob", FieldType::Bytes},
    {"varbinary", FieldType::Bytes},  {"binary", FieldType::Bytes},
    {"image", FieldType::Bytes},
};

int declaredSize(const QByteArray &declared)
{
    static const QRegularExpression size(u"^\\s*\\(\\s*(\\d+)"_s);
    const auto match = size.match(QString::fromLatin1(declared));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

[[noreturn]] void misfit(const FieldDef &field)
{
    throw SqlFailure(u"a value of column %1 does not fit its type %2"_s.arg(field.name,
                                                                            fieldTypeName(field.type)));
}

QDateTime dateTimeFromText(const QString &text)
{
    QDateTime value = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!value.isValid())
        value = QDateTime::fromString(text, u"yyyy-MM-dd HH:mm:ss"_s);
    if (!value.isValid())
        value = QDateTime::fromString(text, u"yyyy-MM-dd"_s);
    if (value.isValid() && value.timeSpec() == Qt::LocalTime)
        value.setTimeSpec(Qt::UTC); // the database keeps UTC
    return value.toUTC();
}

// A value in its own storage class, for rows held back and for the value-to-field rules.
QVariant natural(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                                 sqlite3_column_bytes(stmt, column));
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt, column));
        return QByteArray(data, sqlite3_column_bytes(stmt, column));
    }
    default:
        return QVariant();
    }
}

// SQLite keeps any value in any column; a value reaches the packet in its field's type
// or the statement fails.
QVariant toField(const QVariant &value, const FieldDef &field)
{
    if (!value.isValid())
        return value;
    const int storage = value.typeId();
    switch (field.type) {
    case FieldType::String:
        return storage == QMetaType::QByteArray ? QString::fromUtf8(value.toByteArray())
                                                : value.toString();
    case FieldType::Integer: {
        if (storage == QMetaType::LongLong)
            return value;
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (storage == QMetaType::QString) {
            const qint64 n = value.toString().trimmed().toLongLong(&ok);
            if (ok)
                return n;
        } else if (ok && std::trunc(d) == d && std::abs(d) < 9.2e18) {
            return qint64(d);
        }
        misfit(field);
    }
    case FieldType::Float: {
        bool ok = storage != QMetaType::QByteArray;
        const double d = ok ? value.toDouble(&ok) : 0.0;
        if (!ok)
            misfit(field);
        return d;
    }
    case FieldType::Boolean:
        if (storage == QMetaType::LongLong || storage == QMetaType::Double)
            return value.toDouble() != 0.0;
        if (storage == QMetaType::QString) {
            const QString text = value.toString().trimmed();
            if (text == u"1"_s || text.compare(u"true"_s, Qt::CaseInsensitive) == 0)
                return true;
            if (text == u"0"_s || text.compare(u"false"_s, Qt::CaseInsensitive) == 0)
                return false;
        }
        misfit(field);
    case FieldType::DateTime: {
        if (storage == QMetaType::LongLong || storage == QMetaType::Double)
            return QDateTime::fromSecsSinceEpoch(value.toLongLong(), Qt::UTC);
        const QDateTime moment = storage == QMetaType::QString ? dateTimeFromText(value.toString())
                                                               : QDateTime();
        if (!moment.isValid())
            misfit(field);
        return moment;
    }
    case FieldType::Bytes:
        return storage == QMetaType::QByteArray ? value : QVariant(value.toString().toUtf8());
    }
    misfit(field);
}

// The common cases without the detour through natural().
QVariant columnValue(sqlite3_stmt *stmt, int column, const FieldDef &field)
{
    const int storage = sqlite3_column_type(stmt, column);
    if (storage == SQLITE_NULL)
        return QVariant();
    if (field.type == FieldType::String && storage == SQLITE_TEXT)
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                                 sqlite3_column_bytes(stmt, column));
    if (field.type == FieldType::Integer && storage == SQLITE_INTEGER)
        return qint64(sqlite3_column_int64(stmt, column));
    if (field.type == FieldType::Boolean && storage == SQLITE_INTEGER)
        return sqlite3_column_int64(stmt, column) != 0;
    if (field.type == FieldType::Float && (storage == SQLITE_FLOAT || storage == SQLITE_INTEGER))
        return sqlite3_column_double(stmt, column);
    return toField(natural(stmt, column), field);
}

FieldType typeOfValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return FieldType::Integer;
    case QMetaType::Double:
        return FieldType::Float;
    case QMetaType::QByteArray:
        return FieldType::Bytes;
    default:
        return FieldType::String;
    }
}

} // namespace

bool ResultPacket::typeFromDeclared(const char *declared, FieldDef &field)
{
    if (!declared || !*declared)
        return false;
    const QByteArray type = QByteArray(declared).trimmed().toLower();
    for (const TypeRule &rule : typeRules) {
        if (type.startsWith(rule.prefix)) {
            field.type = rule.type;
            field.size = rule.type == FieldType::String
                             ? declaredSize(type.mid(qsizetype(qstrlen(rule.prefix))))
                             : 0;
            return true;
        }
    }
    field.type = FieldType::String; // an unknown declared type: text, as SQLite would compare it
    field.size = 0;
    return true;
}

QByteArray ResultPacket::fromStatement(sqlite3_stmt *stmt)
{
    const int columns = sqlite3_column_count(stmt);
    FieldDefs fields(columns);
    QList<int> open; // expression columns whose type is not known yet
    for (int c = 0; c < columns; ++c) {
        fields[c].name = QString::fromUtf8(sqlite3_column_name(stmt, c));
        if (!typeFromDeclared(sqlite3_column_decltype(stmt, c), fields[c]))
            open.append(c);
    }

    const auto step = [stmt] {
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw SqlFailure(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt))));
        return rc == SQLITE_ROW;
    };

    // Hold back the first rows only while an expression column has shown nothing but nulls.
    QList<Row> heldBack;
    bool more = true;
    while (!open.isEmpty() && (more = step())) {
        Row row(columns);
        for (int c = 0; c < columns; ++c)
            row[c] = natural(stmt, c);
        for (qsizetype i = open.size() - 1; i >= 0; --i) {
            if (row[open[i]].isValid()) {
                fields[open[i]].type = typeOfValue(row[open[i]]);
                open.removeAt(i);
            }
        }
        heldBack.append(std::move(row));
        if (heldBack.size() >= lookAheadRows)
            open.clear(); // the rest stays text
    }

    DataPacket::Writer writer(fields);
    for (Row &row : heldBack) {
        for (int c = 0; c < columns; ++c)
            row[c] = toField(row[c], fields[c]);
        writer.addRow(row);
    }
    heldBack.clear();
    if (more) {
        Row row(columns);
        while (step()) {
            for (int c = 0; c < columns; ++c)
                row[c] = columnValue(stmt, c, fields[c]);
            writer.addRow(row);
        }
    }
    return writer.finish();
}
