#pragma once

#include "data/FieldDef.h"
#include "peers/appserver/backend/PieceWriter.h"
#include "rpc/Wire.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>
#include <string_view>

// Turns the rows of a statement into an encoded data packet, streamed row by row from the
// database into the packet writer. The row reading is the back end's (SqliteRows, PgRows).
namespace ResultPacket {

// The field type a declared column type stands for; false when the column has no
// declared type (an expression), whose type then comes from its first non-null value.
bool typeFromDeclared(const char *declared, FieldDef &field);

// "yyyy-MM-dd[ HH:mm[:ss[.fraction]]]" (or with a T) as UTC milliseconds since the epoch.
std::optional<qint64> plainUtcMsecs(std::string_view text);
// A value in its own type converted to its field's type; raises SqlFailure when it does
// not fit (text in an integer field, say).
QVariant toField(const QVariant &value, const FieldDef &field);

// The packet of a statement's rows, made piece by piece as it is sent: only the piece
// being made is held.
constexpr qsizetype PieceSize = 1024 * 1024;

class Stream : public Wire::PieceSource {
public:
    ~Stream() override;
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    // The next piece of at least PieceSize bytes, or the last one. Never raises: a failed step
    // or a value that does not fit its field ends the stream, with failure() set.
    bool next(QByteArray &piece) final;
    // The next call of next() hands out this piece first.
    void pushBack(QByteArray piece);
    bool ended() const { return m_ended; } // the whole packet has been handed out
    const std::optional<QString> &failure() const { return m_failure; }

protected:
    Stream() = default;
    // Writes the head (and any rows read ahead); the derived constructor calls it last.
    void start();
    virtual void begin(PieceWriter &out) = 0;
    // Writes the next row; false when there is none. Raises SqlFailure.
    virtual bool writeRow(PieceWriter &out) = 0;

private:
    PieceWriter m_out;
    bool m_ended = false;
    std::optional<QString> m_failure;
    std::optional<QByteArray> m_pushedBack;
};

// Reads the stream to its end into one packet (small answers). Raises SqlFailure.
QByteArray collect(Stream &stream);

} // namespace ResultPacket
