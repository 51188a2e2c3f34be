/*
 * Chooses the back end by the prefix of the database text and hands it out with its limits set.
 */
#include "peers/appserver/backend/Database.h"

#include "peers/appserver/postgres/PgBackend.h"
#include "peers/appserver/sqlite/SqliteBackend.h"

using namespace Qt::StringLiterals;

bool Backend::isPostgres(const QString &database)
{
    return database.startsWith(u"postgresql://"_s) || database.startsWith(u"postgres://"_s);
}

std::shared_ptr<Backend> Backend::forDatabase(const QString &database, int statementTimeout,
                                              bool allowSuperuser)
{
    std::shared_ptr<Backend> backend;
    if (isPostgres(database))
        backend = std::make_shared<PgBackend>(database);
    else
        backend = std::make_shared<SqliteBackend>(database);
    // The constructor has already run with 0 and false here, so a back end must read these two
    // later.
    backend->m_statementTimeout = statementTimeout;
    backend->m_allowSuperuser = allowSuperuser;
    return backend;
}
