#pragma once

#include "data/FieldDef.h"
#include "rpc/Wire.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <sqlite3.h>

// Turns the rows of a prepared select into an encoded data packet, streamed row by row
// from sqlite3_step into the packet writer.
namespace ResultPacket {

// The field type a declared column type stands for; false when the column has no
// declared type (an expression), whose type then comes from its first non-null value.
bool typeFromDeclared(const char *declared, FieldDef &field);

// The packet of a statement's rows, made piece by piece as it is sent: values go from SQLite
// straight into the piece, and only the piece being made is held.
constexpr qsizetype PieceSize = 1024 * 1024;

class Stream final : public Wire::PieceSource {
public:
    // Reads the columns (and, for an expression column, the first rows); onEnd runs when the
    // stream is destroyed, to give the statement back.
    explicit Stream(sqlite3_stmt *stmt, std::function<void()> onEnd = {});
    ~Stream() override;
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    // The next piece of at least PieceSize bytes, or the last one. Never raises: a failed step
    // or a value that does not fit its field ends the stream, with failure() set.
    bool next(QByteArray &piece) override;
    // The next call of next() hands out this piece first.
    void pushBack(QByteArray piece);
    bool ended() const; // the whole packet has been handed out
    const std::optional<QString> &failure() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Steps the statement to its end into one packet (small answers). Raises SqlFailure when a
// step fails or a value does not fit its field.
QByteArray fromStatement(sqlite3_stmt *stmt);

} // namespace ResultPacket
