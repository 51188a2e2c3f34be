/*
 * Records changes to the base-data tables through triggers and calls a function when a
 * notification of them arrives. prepare() runs the tracking script, then registers each cd_ table
 * and puts two triggers on it; prune() raises the horizon over old change rows and deletes them.
 * Each works in one transaction and rolls it back before passing an SqlFailure on.
 * PgChangeListener keeps a thread with a connection of its own that listens on the channel and
 * connects again after a loss; its destructor wakes the thread through a pipe and joins it.
 */
#include "peers/appserver/postgres/PgChangeTracking.h"

#include "peers/appserver/ServerLog.h"
#include "peers/appserver/changes/ChangeTracking.h"
#include "peers/appserver/demo/DemoDatabase.h"
#include "peers/appserver/postgres/PgConn.h"

#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The same lock as the demo's build: a server tracking tables waits for one filling them.
constexpr const char *setupLock = "select pg_advisory_xact_lock(7391804)";

// The single primary-key column of text type (varchar or text), or an empty text.
QString keyColumn(PgConn &conn, const QString &table)
{
    const PgResult keys = conn.exec(
        "select a.attname, format_type(a.atttypid, null) from pg_catalog.pg_index i "
        "join pg_catalog.pg_attribute a on a.attrelid = i.indrelid and a.attnum = any(i.indkey) "
        "where i.indrelid = quote_ident($1)::regclass and i.indisprimary",
        {table});
    // A table without a primary key gives 0 rows and a key over two columns gives 2; neither has
    // one column that names a row.
    if (PQntuples(keys.get()) != 1)
        return {};
    const QByteArray type(PQgetvalue(keys.get(), 0, 1));
    // char(n) is left out: its padding would make two texts of one key.
    if (type != "character varying" && type != "text")
        return {};
    return QString::fromUtf8(PQgetvalue(keys.get(), 0, 0));
}

} // namespace

void PgChangeTracking::prepare(PgConn &conn)
{
    try {
        conn.exec("begin read write");
        conn.exec(setupLock);
        conn.script(DemoDatabase::script(u"changes.sql"_s));
        // The backslash makes the underscore literal: cd_splist matches, cdlist does not.
        const PgResult tables = conn.exec(
            "select c.relname from pg_catalog.pg_class c where c.relkind in ('r', 'p') and "
            "c.relnamespace = current_schema()::regnamespace and c.relname like 'cd\\_%' "
            "order by 1");
        QByteArray all;
        for (int r = 0; r < PQntuples(tables.get()); ++r) {
            const QString table = QString::fromUtf8(PQgetvalue(tables.get(), r, 0));
            const QString key = keyColumn(conn, table);
            const QByteArray name = conn.quotedName(table);
            // The row trigger gets the name of the key column as its argument, an empty text for a
            // table without a usable one.
            all += "insert into wms_changetables values (" + conn.quotedLiteral(table) + ", " +
                   conn.quotedLiteral(key) + ");\n"
                   "create or replace trigger wms_change_lock before insert or update or delete on " +
                   name + " for each statement execute function wms_change_lock();\n"
                   "create or replace trigger wms_change_row after insert or update or delete on " +
                   name + " for each row execute function wms_change_row(" +
                   conn.quotedLiteral(key) + ");\n";
        }
        conn.script(all);
        conn.exec("commit");
    } catch (const SqlFailure &) {
        conn.rollback();
        throw;
    }
}

void PgChangeTracking::prune(PgConn &conn, int retentionDays)
{
    // Widened before multiplying, as from 24856 days on the seconds no longer fit 32 bits. 7 days
    // give 604800, sent as text and cast in the statements.
    const QVariantList before{
        u"%1"_s.arg(qint64(retentionDays) * 86400)};
    try {
        conn.exec("begin read write");
        // Has to come before the delete, which removes the rows that max(version) is read from.
        // greatest() keeps the horizon from going back, also when no row is old enough. now()
        // stands still within a transaction, so both statements cut at the same second.
        conn.exec("update wms_changestate set horizon = greatest(horizon, coalesce((select "
                  "max(version) from wms_rowchange where changedat <= "
                  "extract(epoch from now())::bigint - $1::bigint), 0))",
                  before);
        conn.exec("delete from wms_rowchange where changedat <= "
                  "extract(epoch from now())::bigint - $1::bigint",
                  before);
        conn.exec("commit");
    } catch (const SqlFailure &) {
        conn.rollback();
        throw;
    }
}

PgChangeListener::PgChangeListener(QString conninfo, std::function<void()> changed)
    : m_conninfo(std::move(conninfo))
    , m_changed(std::move(changed))
{
    if (pipe2(m_wake, O_CLOEXEC) != 0)
        m_wake[0] = m_wake[1] = -1;
    m_thread = std::thread([this] { run(); });
}

PgChangeListener::~PgChangeListener()
{
    // Set before the byte is written, so the woken thread finds it true. The byte is never read,
    // so a later poll returns at once as well.
    m_stop = true;
    if (m_wake[1] >= 0 && ::write(m_wake[1], "x", 1) < 0) {
        // The wait ends at its next turn all the same.
    }
    m_thread.join();
    for (const int fd : m_wake)
        if (fd >= 0)
            ::close(fd);
}

bool PgChangeListener::wait(int socket, int milliseconds)
{
    // poll() skips a negative descriptor, so without a pipe the waits just run to their timeouts.
    // When no socket is given, the second entry is not polled and its revents stays 0, which makes
    // the result false.
    pollfd fds[2] = {{m_wake[0], POLLIN, 0}, {socket, POLLIN, 0}};
    const int count = ::poll(fds, socket >= 0 ? 2 : 1, milliseconds);
    // Errors and hang-ups count too, so that PQconsumeInput() runs and notices the lost link.
    return !m_stop && count > 0 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP));
}

void PgChangeListener::run()
{
    bool reported = false;
    while (!m_stop) {
        PgConn conn;
        QString why;
        if (!conn.open(m_conninfo, &why, 0)) {
            // Only the first of a run of failed attempts is logged; the flag is cleared once
            // listening works again.
            if (!std::exchange(reported, true))
                ServerLog::line(u"cannot listen for base-data changes: %1"_s.arg(why));
            wait(-1, 3000);
            continue;
        }
        try {
            conn.exec(QByteArray("listen ") + ChangeTracking::channel);
        } catch (const SqlFailure &failure) {
            ServerLog::line(u"cannot listen for base-data changes: %1"_s.arg(failure.message()));
            wait(-1, 3000);
            continue;
        }
        reported = false;
        // Changes made before this line are announced by nobody (whoever waits for the
        // announcement of a change waits for this line first).
        ServerLog::line(u"listening for base-data changes"_s);
        // A change made while the link was down is not missed: clients catch up at the next.
        while (!m_stop && conn.isOpen()) {
            if (!wait(PQsocket(conn.handle()), 60000))
                continue;
            if (!PQconsumeInput(conn.handle()))
                break;
            bool any = false;
            // Notifications read together end in one call: three queued ones call m_changed()
            // once, on this thread.
            while (PGnotify *note = PQnotifies(conn.handle())) {
                any = true;
                PQfreemem(note);
            }
            if (any)
                m_changed();
        }
    }
}
