/*
 * Keeps idle prepared statements by their text: take() moves one out, so it has a single user at a
 * time, and give() resets it and puts it back.
 */
#include "peers/appserver/StatementCache.h"

SqlStatement StatementCache::take(const QString &text)
{
    const auto it = m_statements.find(text);
    if (it == m_statements.end())
        return {};
    SqlStatement statement = std::move(it->second);
    m_statements.erase(it);
    return statement;
}

void StatementCache::give(const QString &text, SqlStatement statement)
{
    if (!statement.get())
        return;
    statement.reset();
    if (m_statements.size() >= capacity)
        m_statements.clear(); // a client that never repeats itself keeps nothing for long
    // If two statements of the same text were out, the later one replaces the earlier.
    m_statements.insert_or_assign(text, std::move(statement));
}
