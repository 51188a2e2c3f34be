#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Splits SQL text into tokens the way the database reads it, so that rewriting and masking
// never mistake the inside of a quoted literal for SQL. Comments and blanks are dropped.
struct SqlToken {
    enum class Kind { Word, Number, Literal, Identifier, Punct };
    Kind kind;
    qsizetype start;
    qsizetype end;

    QStringView text(const QString &sql) const { return QStringView(sql).sliced(start, end - start); }
};

QList<SqlToken> lexSql(const QString &sql);
