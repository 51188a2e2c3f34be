#pragma once

#include "peers/appserver/backend/ResultPacket.h"
#include "peers/appserver/postgres/PgConn.h"

#include <QHash>

#include <vector>

// What the catalog tells of our tables' columns beyond a result's own description: the
// declared spelling of a name (PostgreSQL keeps names in lower case) and the columns of the
// server database's bit type (wms_bit, a smallint that a result describes as such).
struct PgColumnInfo {
    QString spelling;
    bool bit = false;
};
using PgColumns = QHash<quint64, PgColumnInfo>; // by table oid << 16 | column number

// The packet of a statement sent in single-row mode: one row at a time goes from libpq into
// the piece, so the server holds one piece and one row whatever the row count.
class PgRows final : public ResultPacket::Stream {
public:
    // names: the columns' names as the statement spells them (SqlDialect::columnNames); with
    // a * column the names of table columns take their declared spelling. first: the
    // statement's first result (PgConn::sendSelect).
    PgRows(PgConn &conn, const PgColumns &columns, QStringList names, PgResult first);
    ~PgRows() override;

    static quint64 key(Oid table, int column) { return quint64(table) << 16 | quint64(column); }

private:
    void begin(PieceWriter &out) override;
    bool writeRow(PieceWriter &out) override;
    PgResult nextResult();
    void write(PieceWriter &out, const PGresult *row);
    void finish();  // reads what is left
    void abandon(); // cancels the statement unless it ended, then finish

    PgConn &m_conn;
    const PgColumns &m_columns;
    QStringList m_names;
    PgResult m_pending; // the first result, until read
    FieldDefs m_fields;
    PgResult m_firstRow;
    bool m_more = true;
    bool m_finished = false;
};
