#include "peers/appserver/postgres/PgRows.h"

#include "data/DataPacket.h"
#include "platform/Utf8.h"

#include <cstdlib>
#include <string_view>

using namespace Qt::StringLiterals;

namespace {

// Type oids of the catalog (pg_type.dat); fixed for every PostgreSQL.
enum : Oid {
    BoolOid = 16,
    ByteaOid = 17,
    NameOid = 19,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    TextOid = 25,
    OidOid = 26,
    Float4Oid = 700,
    Float8Oid = 701,
    MoneyOid = 790,
    BpcharOid = 1042,
    VarcharOid = 1043,
    DateOid = 1082,
    TimestampOid = 1114,
    TimestampTzOid = 1184,
    NumericOid = 1700,
};

// Types not listed travel as text in the form PostgreSQL prints. begin() may still turn an int2
// into Boolean.
FieldType fieldType(Oid type)
{
    switch (type) {
    case BoolOid:
        return FieldType::Boolean;
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
    case OidOid:
        return FieldType::Integer;
    case Float4Oid:
    case Float8Oid:
    case NumericOid:
    case MoneyOid:
        return FieldType::Float;
    case DateOid:
    case TimestampOid:
    case TimestampTzOid:
        return FieldType::DateTime;
    case ByteaOid:
        return FieldType::Bytes;
    default:
        return FieldType::String;
    }
}

[[noreturn]] void misfit(const FieldDef &field)
{
    throw SqlFailure(u"a value of column %1 does not fit its type %2"_s.arg(
        field.name, fieldTypeName(field.type)));
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

PgRows::PgRows(PgConn &conn, const PgColumns &columns, QStringList names, PgResult first)
    : m_conn(conn)
    , m_columns(columns)
    , m_names(std::move(names))
    , m_pending(std::move(first))
{
    start();
}

PgRows::~PgRows()
{
    abandon();
}

void PgRows::abandon()
{
    // Without the cancel, finish() would have to read every row left. The error in which a
    // cancelled statement ends is dropped there.
    if (!m_finished && m_more) {
        // Given up before the end (the client went away): the server need not send the rest.
        if (PGcancel *cancel = PQgetCancel(m_conn.handle())) {
            char error[256];
            PQcancel(cancel, error, sizeof error);
            PQfreeCancel(cancel);
        }
    }
    finish();
}

PgResult PgRows::nextResult()
{
    PgResult result = m_pending ? std::move(m_pending) : PgResult(PQgetResult(m_conn.handle()));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) {
        m_more = false;
        try {
            m_conn.check(result.get(), PGRES_TUPLES_OK);
            throw SqlFailure(u"no result"_s);
        } catch (const SqlFailure &) {
            finish();
            throw;
        }
    }
    if (status == PGRES_TUPLES_OK) {
        m_more = false; // the end: no row in this one
        finish();
    }
    return result;
}

void PgRows::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_pending.reset();
    while (PgResult rest{PQgetResult(m_conn.handle())}) {
    }
}

void PgRows::begin(PieceWriter &out)
{
    PgResult first = nextResult();
    const int count = PQnfields(first.get());
    if (count == 0) {
        finish();
        throw SqlFailure(u"not a select"_s);
    }
    m_fields.resize(count);
    const bool allColumns = m_names == QStringList{u"*"_s};
    // The given names are used only if there is one for each result column. A select * on a
    // one-column table also has a single name, "*", which must not become the column's.
    const bool spelt = m_names.size() == count && !allColumns;
    for (int c = 0; c < count; ++c) {
        FieldDef &field = m_fields[c];
        field.name = spelt ? m_names[c] : QString::fromUtf8(PQfname(first.get(), c));
        const Oid type = PQftype(first.get(), c);
        field.type = fieldType(type);
        const int mod = PQfmod(first.get(), c);
        // The modifier of varchar(20) is 24, four more than the length; without a length it is -1
        // and the size becomes 0.
        field.size = (type == VarcharOid || type == BpcharOid) && mod >= 4 ? mod - 4 : 0;
        const Oid table = PQftable(first.get(), c);
        // An expression belongs to no table, so there is nothing to look up for it.
        if (table == InvalidOid)
            continue;
        const auto info = m_columns.constFind(key(table, PQftablecol(first.get(), c)));
        if (info == m_columns.constEnd())
            continue;
        // The result's type alone cannot tell a wms_bit column reported as int2 from a plain int2;
        // the map can.
        if (info->bit && type == Int2Oid)
            field.type = FieldType::Boolean;
        if (allColumns && !info->spelling.isEmpty())
            field.name = info->spelling;
    }
    out.startWith(DataPacket::packetHead(m_fields));
    if (PQntuples(first.get()) > 0)
        m_firstRow = std::move(first);
}

bool PgRows::writeRow(PieceWriter &out)
{
    try {
        if (m_firstRow) {
            // The move empties m_firstRow, so the next call reads on from the connection.
            const PgResult first = std::move(m_firstRow);
            write(out, first.get());
            return true;
        }
        if (!m_more)
            return false;
        const PgResult row = nextResult();
        if (PQntuples(row.get()) == 0)
            return false;
        write(out, row.get());
        return true;
    } catch (const SqlFailure &) {
        abandon(); // a value that does not fit ends the statement here
        throw;
    }
}

void PgRows::write(PieceWriter &out, const PGresult *row)
{
    // The head promises one item per column, so a null must be written too.
    out.head(Cbor::Array, quint64(m_fields.size()));
    for (int c = 0; c < int(m_fields.size()); ++c) {
        const FieldDef &field = m_fields[c];
        if (PQgetisnull(row, 0, c)) {
            out.put(Cbor::nullByte);
            continue;
        }
        const char *text = PQgetvalue(row, 0, c);
        const int size = PQgetlength(row, 0, c);
        char *end = nullptr;
        switch (field.type) {
        case FieldType::String:
            if (!isValidUtf8(reinterpret_cast<const uchar *>(text), size))
                misfit(field);
            out.string(Cbor::Text, text, size);
            break;
        case FieldType::Integer: {
            const qint64 value = std::strtoll(text, &end, 10);
            // The whole text must be used up: 12abc stops after two characters and is refused.
            if (end != text + size)
                misfit(field);
            out.integer(value);
            break;
        }
        case FieldType::Boolean:
            // bool is t or f, the bit type 0 or 1
            out.put(text[0] == 't' || (text[0] >= '1' && text[0] <= '9') ? Cbor::trueByte
                                                                         : Cbor::falseByte);
            break;
        case FieldType::Float: {
            const double value = std::strtod(text, &end);
            if (end != text + size)
                misfit(field);
            out.real(value);
            break;
        }
        case FieldType::DateTime: {
            // In UTC a timestamp with time zone ends in +00.
            std::string_view value(text, size_t(size));
            // 2024-05-01 08:30:00+00 loses its last three characters; a plain date has no offset
            // and stays whole.
            if (value.size() > 3 && value.substr(value.size() - 3) == "+00")
                value.remove_suffix(3);
            const std::optional<qint64> msecs = ResultPacket::plainUtcMsecs(value);
            if (!msecs)
                misfit(field);
            out.dateTime(*msecs);
            break;
        }
        case FieldType::Bytes: {
            // \x4869 has 6 characters and gives (6 - 2) / 2 = 2 bytes, the first being 4 << 4 | 8
            // = 0x48. An empty value is \x alone and gives 0 bytes.
            if (size < 2 || text[0] != '\\' || text[1] != 'x' || size % 2 != 0)
                misfit(field);
            QByteArray bytes((size - 2) / 2, Qt::Uninitialized);
            for (qsizetype i = 0; i < bytes.size(); ++i) {
                const int high = hexDigit(text[2 + 2 * i]);
                const int low = hexDigit(text[3 + 2 * i]);
                if (high < 0 || low < 0)
                    misfit(field);
                bytes[i] = char(high << 4 | low);
            }
            out.string(Cbor::Bytes, bytes.constData(), bytes.size());
            break;
        }
        }
    }
}
