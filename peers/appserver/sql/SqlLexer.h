#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Splits SQL text into tokens the way the database reads it, so that rewriting and masking
// never mistake the inside of a quoted literal for SQL. Comments and blanks are dropped.
// Small, as a statement of many short tokens has nearly one per character.
struct SqlToken {
    enum class Kind : quint8 { Word, Number, Literal, Identifier, Punct };
    Kind kind;
    qint32 start;
    qint32 end;

    QStringView text(const QString &sql) const { return QStringView(sql).sliced(start, end - start); }
};

// The bounds of a client's statement text (one call's, all its statements): its memory on
// the server stays a small multiple of these, whatever its shape.
inline constexpr qsizetype MaxStatementChars = 16 * 1024 * 1024;
inline constexpr qsizetype MaxStatementTokens = 2 * 1024 * 1024;
// One statement of a batch: the database's own parse costs about a hundred bytes a token.
inline constexpr qsizetype MaxTokensPerStatement = 256 * 1024;

// The reason a statement text is refused for its length; empty when it is not.
QString statementTooLong(const QString &sql);

// Raises SqlFailure for a text past MaxStatementChars or MaxStatementTokens.
QList<SqlToken> lexSql(const QString &sql);
