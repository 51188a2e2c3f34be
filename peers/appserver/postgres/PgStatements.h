#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>

// The statements one connection has seen, by text: a text sent a second time is prepared
// under a name of its own and later sent as that name, so the server neither parses nor
// plans it again. The oldest of too many is forgotten.
class PgStatements final {
public:
    struct Statement {
        QByteArray name;
        int uses = 0;
        bool prepared = false;
        quint64 lastUse = 0;
    };

    // The entry of this text, its uses counted. A name given back in `evicted` is a prepared
    // statement to deallocate.
    Statement &use(const QByteArray &text, QByteArray *evicted);
    // The server no longer has this one prepared (a result type it cannot keep, say).
    void unprepare(const QByteArray &text);
    void clear() { m_statements.clear(); }

private:
    static constexpr qsizetype capacity = 64;
    QHash<QByteArray, Statement> m_statements;
    quint64 m_clock = 0;
    quint64 m_named = 0;
};
