#pragma once

#include "data/DataPacket.h"

#include <QByteArrayView>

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
