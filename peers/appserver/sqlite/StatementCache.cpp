#include "peers/appserver/sqlite/StatementCache.h"

// A taken statement leaves its entry in place (empty), so a text sent again and again costs
// no allocation for the map's node nor a copy of the text.
CachedStatement StatementCache::take(const QString &text)
{
    const auto it = m_statements.find(text);
    if (it == m_statements.end())
        return {};
    return std::move(it->second);
}

void StatementCache::give(const QString &text, CachedStatement cached)
{
    if (!cached.statement.get())
        return;
    cached.statement.reset();
    const auto it = m_statements.find(text);
    if (it != m_statements.end()) {
        it->second = std::move(cached);
        return;
    }
    if (m_statements.size() >= capacity)
        m_statements.clear(); // a client that never repeats itself keeps nothing for long
    m_statements.emplace(text, std::move(cached));
}
