#pragma once

#include "data/FieldDef.h"
#include "rpc/Wire.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

// Turns the rows of a prepared select into an encoded data packet, streamed row by row
// from sqlite3_step into the packet writer.
namespace ResultPacket {

// The field type a declared column type stands for; false when the column has no
// declared type (an expression), whose type then comes from its first non-null value.
bool typeFromDeclared(const char *declared, FieldDef &field);

// Steps the statement to its end. Raises SqlFailure when a step fails or a value does not
// fit its field.
QByteArray fromStatement(sqlite3_stmt *stmt);

// Hands a packet out in pieces of PieceSize bytes, so a large one is answered streamed.
constexpr qsizetype PieceSize = 1024 * 1024;
std::shared_ptr<Wire::PieceSource> pieces(QByteArray packet);

} // namespace ResultPacket
