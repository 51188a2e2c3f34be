#pragma once

#include "data/DataPacket.h"

#include <QByteArrayView>

#include <memory>

// One validating pass over an encoded packet. The rows are kept only when asked for, so a
// packet can be checked and counted without holding them.
struct ParsedPacket {
    FieldDefs fields;
    QList<Row> rows;
    qsizetype rowCount = 0;
};

enum class KeepRows { No, Yes };

// Raises EFileError: "<context>: <reason> (byte N)", N counted from offsetBase.
ParsedPacket parsePacket(QByteArrayView packet, KeepRows keep, const QString &context,
                         qint64 offsetBase = 0);

// The same checks over a packet that arrives in pieces (a streamed answer), holding only the
// bytes of the item a piece ended inside of. Its fields must come before its rows.
class PacketChecker final {
public:
    explicit PacketChecker(const QString &context, qint64 offsetBase = 0);
    ~PacketChecker();
    PacketChecker(const PacketChecker &) = delete;
    PacketChecker &operator=(const PacketChecker &) = delete;

    // Raises EFileError at the first fault the bytes so far show.
    void add(QByteArrayView piece);
    // The fields and the row count (no rows); raises when the packet is not complete.
    ParsedPacket finish();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
