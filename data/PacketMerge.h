#pragma once

#include "data/FieldDef.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>

#include <functional>

// Merges the rows changed since a version into an encoded packet without decoding the rows
// that stay: they are copied as they are, in runs.
namespace PacketMerge {

// The rows of an encoded packet as byte ranges, walked once.
struct Layout {
    FieldDefs fields;
    qsizetype rowsStart = 0; // the first row's first byte
    qsizetype rowsEnd = 0;   // past the last row
};

// Raises EFileError (context: what the packet is, for the message) when bytes are no packet.
Layout layout(QByteArrayView packet, const QString &context);
// Only the fields, read from the packet's head without walking its rows.
FieldDefs fields(QByteArrayView packet, const QString &context);

// Writes to out the packet base with changes applied, where both have the same fields:
// a row of base whose key (the text of field keyField) is in changedKeys is replaced in place
// by the row of changes with that key, or dropped when changes has none (it was deleted);
// rows of changes with keys base does not hold are added at the end. Raises EFileError.
void merge(QByteArrayView base, QByteArrayView changes, int keyField,
           const QSet<QByteArray> &changedKeys, const std::function<void(QByteArrayView)> &out);

} // namespace PacketMerge
