#include "peers/appserver/backend/Database.h"

#include "peers/appserver/postgres/PgBackend.h"
#include "peers/appserver/sqlite/SqliteBackend.h"

using namespace Qt::StringLiterals;

bool Backend::isPostgres(const QString &database)
{
    return database.startsWith(u"postgresql://"_s) || database.startsWith(u"postgres://"_s);
}

std::shared_ptr<Backend> Backend::forDatabase(const QString &database)
{
    if (isPostgres(database))
        return std::make_shared<PgBackend>(database);
    return std::make_shared<SqliteBackend>(database);
}
