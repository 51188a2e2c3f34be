/*
 * Keeps at most 64 statement texts in a hash, each with a name, a use count and a stamp from a
 * running counter, and drops the least recently used one to make room.
 */
#include "peers/appserver/postgres/PgStatements.h"

PgStatements::Statement &PgStatements::use(const QByteArray &text, QByteArray *evicted)
{
    evicted->clear();
    auto found = m_statements.find(text);
    if (found == m_statements.end()) {
        if (m_statements.size() >= capacity) {
            auto oldest = m_statements.begin();
            for (auto it = m_statements.begin(); it != m_statements.end(); ++it) {
                if (it->lastUse < oldest->lastUse)
                    oldest = it;
            }
            // An entry not marked prepared leaves evicted empty. The name is copied before erase
            // destroys the entry.
            if (oldest->prepared)
                *evicted = oldest->name;
            m_statements.erase(oldest);
        }
        found = m_statements.insert(text, {"wms_" + QByteArray::number(++m_named)});
    }
    ++found->uses;
    found->lastUse = ++m_clock;
    return *found;
}

void PgStatements::unprepare(const QByteArray &text)
{
    const auto found = m_statements.find(text);
    if (found != m_statements.end()) {
        found->prepared = false;
        found->uses = 0;
    }
}
