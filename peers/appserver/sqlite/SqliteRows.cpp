#include "peers/appserver/sqlite/SqliteRows.h"

#include "data/DataPacket.h"
#include "platform/Utf8.h"

#include <QVarLengthArray>

#include <string>
#include <string_view>

using namespace Qt::StringLiterals;

namespace {

// Rows held back while an expression column still waits for its first non-null value;
// after that many rows the column is taken as text.
constexpr int lookAheadRows = 256;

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

// The field type of an expression column from the storage class of its first non-null value.
FieldType typeOfStorage(int storage)
{
    switch (storage) {
    case SQLITE_INTEGER:
        return FieldType::Integer;
    case SQLITE_FLOAT:
        return FieldType::Float;
    case SQLITE_BLOB:
        return FieldType::Bytes;
    default:
        return FieldType::String;
    }
}

// Writes one column's values straight from SQLite: text as its UTF-8 after one check,
// numbers directly, dates read from their text; what needs a conversion goes through toField.
class ColumnWriter final {
public:
    ColumnWriter(sqlite3_stmt *stmt, int column, const FieldDef &field)
        : m_stmt(stmt)
        , m_column(column)
        , m_field(field)
    {
    }

    void write(PieceWriter &out)
    {
        // One call into the statement; the value accessors below take no lock.
        sqlite3_value *value = sqlite3_column_value(m_stmt, m_column);
        switch (sqlite3_value_type(value)) {
        case SQLITE_NULL:
            return out.put(Cbor::nullByte);
        case SQLITE_INTEGER:
            if (m_field.type == FieldType::Integer)
                return out.integer(sqlite3_value_int64(value));
            if (m_field.type == FieldType::Boolean)
                return out.put(sqlite3_value_int64(value) != 0 ? Cbor::trueByte : Cbor::falseByte);
            if (m_field.type == FieldType::Float)
                return out.real(sqlite3_value_double(value));
            break;
        case SQLITE_FLOAT:
            if (m_field.type == FieldType::Float)
                return out.real(sqlite3_value_double(value));
            break;
        case SQLITE_TEXT: {
            const auto *text = sqlite3_value_text(value);
            const int size = sqlite3_value_bytes(value);
            if (m_field.type == FieldType::String && isValidUtf8(text, size))
                return out.string(Cbor::Text, text, size);
            if (m_field.type == FieldType::DateTime && dateFromText(out, text, size))
                return;
            break;
        }
        case SQLITE_BLOB:
            if (m_field.type == FieldType::Bytes)
                return out.string(Cbor::Bytes, sqlite3_value_blob(value),
                                  sqlite3_value_bytes(value));
            break;
        default:
            break;
        }
        out.value(m_field, ResultPacket::toField(natural(m_stmt, m_column), m_field));
    }

private:
    // Goods listed by colour and size repeat their dates: a text seen last time is not read again.
    bool dateFromText(PieceWriter &out, const uchar *text, int size)
    {
        const std::string_view now(reinterpret_cast<const char *>(text), size_t(size));
        if (!m_haveLast || now != m_lastText) {
            const std::optional<qint64> msecs = ResultPacket::plainUtcMsecs(now);
            if (!msecs)
                return false;
            m_lastText.assign(now);
            m_lastMsecs = *msecs;
            m_haveLast = true;
        }
        out.dateTime(m_lastMsecs);
        return true;
    }

    sqlite3_stmt *m_stmt;
    int m_column;
    const FieldDef &m_field;
    std::string m_lastText;
    qint64 m_lastMsecs = 0;
    bool m_haveLast = false;
};

} // namespace

struct SqliteRows::Columns {
    std::vector<ColumnWriter> writers;
};

SqliteRows::SqliteRows(sqlite3_stmt *stmt)
    : m_stmt(stmt)
    , m_columns(std::make_unique<Columns>())
{
    start();
}

SqliteRows::SqliteRows(StatementCache &cache, QString text, CachedStatement statement)
    : m_cache(&cache)
    , m_text(std::move(text))
    , m_lent(std::move(statement))
    , m_stmt(m_lent.statement.get())
    , m_columns(std::make_unique<Columns>())
{
    start();
}

SqliteRows::~SqliteRows()
{
    if (m_cache)
        m_cache->give(m_text, std::move(m_lent));
}

bool SqliteRows::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw SqlFailure(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_stmt))));
    return rc == SQLITE_ROW;
}

namespace {

const char *declaredType(sqlite3_stmt *stmt, int column)
{
    const char *declared = sqlite3_column_decltype(stmt, column);
    return declared ? declared : "";
}

// The statement still has the columns it had (SQLite prepares it again after a schema change).
bool sameColumns(const RowShape &shape, sqlite3_stmt *stmt, int count)
{
    if (shape.names.size() != count)
        return false;
    for (int c = 0; c < count; ++c) {
        if (qstrcmp(shape.names[c], sqlite3_column_name(stmt, c)) != 0
            || qstrcmp(shape.declared[c], declaredType(stmt, c)) != 0)
            return false;
    }
    return true;
}

} // namespace

void SqliteRows::begin(PieceWriter &out)
{
    // The first step comes before the columns are read: SQLite prepares a statement again
    // there when the schema changed since (a cached "select *" then has other columns).
    m_more = step();
    const int count = sqlite3_column_count(m_stmt);
    RowShape &shape = m_lent.shape;
    const bool known = sameColumns(shape, m_stmt, count);
    QVarLengthArray<int, 16> open; // expression columns whose type is not known yet
    if (known) {
        m_fields = shape.fields;
        for (int c = 0; c < count; ++c) {
            if (shape.declared[c].isEmpty()) {
                open.append(c);
                m_fields[c].type = FieldType::String;
                m_fields[c].size = 0;
            }
        }
    } else {
        shape = {};
        m_fields.resize(count);
        for (int c = 0; c < count; ++c) {
            const char *name = sqlite3_column_name(m_stmt, c);
            const char *declared = declaredType(m_stmt, c);
            shape.names.append(name);
            shape.declared.append(declared);
            m_fields[c].name = QString::fromUtf8(name);
            if (!ResultPacket::typeFromDeclared(declared, m_fields[c]))
                open.append(c);
        }
    }
    // Hold back the first rows only while an expression column has shown nothing but nulls.
    // The row that gives the last type is not held: it is written from the statement.
    QList<Row> heldBack;
    m_rowWaiting = m_more;
    while (!open.isEmpty() && m_rowWaiting) {
        for (qsizetype i = open.size() - 1; i >= 0; --i) {
            const int storage = sqlite3_column_type(m_stmt, open[i]);
            if (storage != SQLITE_NULL) {
                m_fields[open[i]].type = typeOfStorage(storage);
                open.remove(i);
            }
        }
        if (open.isEmpty())
            break;
        Row row(count);
        for (int c = 0; c < count; ++c)
            row[c] = natural(m_stmt, c);
        heldBack.append(std::move(row));
        if (heldBack.size() >= lookAheadRows) {
            open.clear(); // the rest stays text
            m_rowWaiting = false;
        } else {
            m_rowWaiting = m_more = step();
        }
    }

    if (!known || m_fields != shape.fields) {
        shape.fields = m_fields;
        shape.head = DataPacket::packetHead(m_fields);
    }
    out.startWith(shape.head);
    for (const Row &row : std::as_const(heldBack)) {
        out.head(Cbor::Array, quint64(count));
        for (int c = 0; c < count; ++c)
            out.value(m_fields[c], ResultPacket::toField(row[c], m_fields[c]));
    }
    m_columns->writers.reserve(size_t(count));
    for (int c = 0; c < count; ++c)
        m_columns->writers.emplace_back(m_stmt, c, std::as_const(m_fields)[c]);
}

bool SqliteRows::writeRow(PieceWriter &out)
{
    if (!std::exchange(m_rowWaiting, false) && (!m_more || !step()))
        return false;
    out.head(Cbor::Array, quint64(m_columns->writers.size()));
    for (ColumnWriter &column : m_columns->writers)
        column.write(out);
    return true;
}

QByteArray SqliteRows::packet(sqlite3_stmt *stmt)
{
    SqliteRows rows(stmt);
    return ResultPacket::collect(rows);
}
