#pragma once

#include "peers/appserver/backend/ForcedResult.h"
#include "peers/appserver/backend/ResultPacket.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

// The database of one client link, whichever back end holds it. Used by one thread at a time.
class Database {
public:
    virtual ~Database() = default;

    // Opens at the first call that needs it; false (and logged) when the database cannot be
    // reached, and the next call tries again.
    virtual bool open() = 0;
    // Runs every statement of the client's text; several run in one transaction, whole or
    // not at all. Raises SqlFailure.
    virtual void update(const QString &sql) = 0;
    // Exactly one statement, and only one that reads; its packet streams as it is sent.
    // Raises SqlFailure; a failure after the start shows in the stream's failure(). The
    // statement's :name parameters are bound to the values of params (names in lower case),
    // never written into its text (BoundParams.h).
    virtual std::shared_ptr<ResultPacket::Stream> select(const QString &sql,
                                                        const QHash<QString, QVariant> &params) = 0;
    // A permission-list procedure (LimitProcedures), known to exist. Raises SqlFailure.
    virtual QByteArray procedure(const QString &name, const QString &opId, const QString &mklb) = 0;

    // Set when a statement of the current call evaluated wms_result(n).
    ForcedResult forced;
};

// The database of the whole server: where it is and how to fill it with the demo data.
class Backend {
public:
    virtual ~Backend() = default;

    // SQLite for a file, PostgreSQL for a libpq connection string (postgresql://, postgres://
    // or key=value words). A statement of a client link that runs longer than
    // statementTimeout seconds fails (0: no limit).
    // Client links refuse a role with rights over the database server's files and programs
    // (roleReachOfServerFiles) unless allowSuperuser.
    static std::shared_ptr<Backend> forDatabase(const QString &database, int statementTimeout,
                                                bool allowSuperuser = false);
    static bool isPostgres(const QString &database);

    // The database named for the log, with no password in it.
    virtual QString name() const = 0;
    // --demo: puts the demo schema and data in place when the database has none, or brings
    // the demo database of an older build up to this one's columns. created tells whether it
    // made one, upgraded the columns it added; false with a reason when it could not.
    virtual bool prepareDemo(int goods, bool *created, QStringList *upgraded, QString *why) = 0;
    // Without --demo: a line for the log when the database is not there (the server serves
    // all the same, and every call answers that the database cannot be opened).
    virtual void reportMissing() const = 0;
    // What gives the database's role (PostgreSQL) rights that a client's statement could use
    // to run programs and read or write files on the database server: "a superuser", "a
    // member of pg_read_server_files" and the like. Empty when none, or when it cannot tell
    // (the database is not reachable yet: every link checks again as it opens).
    virtual QString roleReachOfServerFiles() const { return {}; }
    // The database of a new client link; nothing is opened yet.
    virtual std::unique_ptr<Database> connect() const = 0;

    // Puts the change tracking of the cached tables in place on a database that exists and
    // forgets changes older than retentionDays (ChangeTracking.h); false with a reason.
    virtual bool prepareChangeTracking(int retentionDays, QString *why) = 0;
    // The same forgetting alone, for a server that runs for days; false with a reason.
    virtual bool pruneChanges(int retentionDays, QString *why) = 0;
    // From now on, changed() is called (on any thread) after a cached table changed: on
    // SQLite through this server's calls, on PostgreSQL through any server on the database.
    // Called before the first connect().
    virtual void watchChanges(std::function<void()> changed) = 0;

protected:
    int m_statementTimeout = 0;
    bool m_allowSuperuser = false;
};
