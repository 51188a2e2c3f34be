#include "peers/appserver/ResultPacket.h"

#include "data/DataPacket.h"
#include "peers/appserver/SqliteDb.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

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

// "yyyy-MM-dd[ HH:mm[:ss[.zzz]]]" as the database keeps it (UTC) is read by hand: Qt's
// parser takes a time without offset as local time and asks the time-zone database for
// every value.
bool digits(QStringView text, qsizetype at, qsizetype count, int &value)
{
    value = 0;
    if (at + count > text.size())
        return false;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    return true;
}

QChar charAt(QStringView text, qsizetype i)
{
    return i < text.size() ? text[i] : QChar();
}

QDateTime plainUtc(QStringView t)
{
    int y, mo, d, h = 0, mi = 0, sec = 0, ms = 0;
    if (!digits(t, 0, 4, y) || charAt(t, 4) != u'-' || !digits(t, 5, 2, mo) || charAt(t, 7) != u'-'
        || !digits(t, 8, 2, d))
        return {};
    if (t.size() > 10) {
        if ((t[10] != u' ' && t[10] != u'T') || !digits(t, 11, 2, h) || charAt(t, 13) != u':'
            || !digits(t, 14, 2, mi))
            return {};
        qsizetype end = 16;
        if (t.size() > end && t[end] == u':') {
            if (!digits(t, 17, 2, sec))
                return {};
            end = 19;
            if (t.size() > end && t[end] == u'.') {
                qsizetype n = 0;
                while (end + 1 + n < t.size() && t[end + 1 + n].isDigit())
                    ++n;
                int fraction = 0;
                if (n == 0 || !digits(t, end + 1, qMin<qsizetype>(n, 3), fraction))
                    return {};
                for (qsizetype i = n; i < 3; ++i)
                    fraction *= 10;
                ms = fraction;
                end += 1 + n;
            }
        }
        if (end != t.size())
            return {};
    }
    const QDate date(y, mo, d);
    const QTime time(h, mi, sec, ms);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

QDateTime dateTimeFromText(const QString &text)
{
    QDateTime value = plainUtc(QStringView(text).trimmed());
    if (!value.isValid())
        value = QDateTime::fromString(text, Qt::ISODateWithMs); // with an offset or "Z"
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

// Reads one column in its field's type into the same slot of a reused row. Text that repeats
// the previous row's value (codes, names and dates of goods listed by colour and size) is
// neither converted nor copied again: the slot still holds it.
class ColumnReader final {
public:
    ColumnReader(sqlite3_stmt *stmt, int column, const FieldDef &field)
        : m_stmt(stmt), m_column(column), m_field(field)
    {
    }

    void read(QVariant &out)
    {
        // One call into the statement; the value accessors below take no lock.
        sqlite3_value *value = sqlite3_column_value(m_stmt, m_column);
        const bool slotHeldText = std::exchange(m_slotHoldsLast, false);
        switch (sqlite3_value_type(value)) {
        case SQLITE_NULL:
            out = QVariant();
            return;
        case SQLITE_INTEGER:
            if (m_field.type == FieldType::Integer)
                out = qint64(sqlite3_value_int64(value));
            else if (m_field.type == FieldType::Boolean)
                out = sqlite3_value_int64(value) != 0;
            else if (m_field.type == FieldType::Float)
                out = sqlite3_value_double(value);
            else
                break;
            return;
        case SQLITE_FLOAT:
            if (m_field.type != FieldType::Float)
                break;
            out = sqlite3_value_double(value);
            return;
        case SQLITE_TEXT: {
            const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
            const int size = sqlite3_value_bytes(value);
            m_slotHoldsLast = true;
            if (slotHeldText && size == m_lastText.size()
                && std::memcmp(text, m_lastText.constData(), size_t(size)) == 0)
                return;
            m_lastText.resize(size);
            std::memcpy(m_lastText.data(), text, size_t(size));
            const QString converted = QString::fromUtf8(text, size);
            out = m_field.type == FieldType::String ? QVariant(converted) : toField(converted, m_field);
            return;
        }
        default:
            break;
        }
        out = toField(natural(m_stmt, m_column), m_field);
    }

private:
    sqlite3_stmt *m_stmt;
    int m_column;
    const FieldDef &m_field;
    QByteArray m_lastText;      // the text the slot's value was read from
    bool m_slotHoldsLast = false;
};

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
        std::vector<ColumnReader> readers;
        readers.reserve(size_t(columns));
        for (int c = 0; c < columns; ++c)
            readers.emplace_back(stmt, c, fields[c]);
        Row row(columns);
        while (step()) {
            for (int c = 0; c < columns; ++c)
                readers[size_t(c)].read(row[c]);
            writer.addRow(row);
        }
    }
    return writer.finish();
}

namespace {

class PacketPieces final : public Wire::PieceSource {
public:
    explicit PacketPieces(QByteArray packet) : m_packet(std::move(packet)) {}
    bool next(QByteArray &piece) override
    {
        if (m_at >= m_packet.size() && m_at > 0)
            return false;
        const qsizetype n = qMin(ResultPacket::PieceSize, m_packet.size() - m_at);
        // A view of the packet, which outlives the writing of the answer.
        piece = QByteArray::fromRawData(m_packet.constData() + m_at, n);
        m_at += qMax<qsizetype>(n, 1);
        return true;
    }

private:
    QByteArray m_packet;
    qsizetype m_at = 0;
};

} // namespace

std::shared_ptr<Wire::PieceSource> ResultPacket::pieces(QByteArray packet)
{
    return std::make_shared<PacketPieces>(std::move(packet));
}
