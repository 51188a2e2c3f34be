#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <thread>

class PgConn;

// The change tracking of ChangeTracking.h on PostgreSQL: tables, functions and triggers put in
// place (again) at every start, so tables of older databases get theirs.
namespace PgChangeTracking {

// Under the servers' shared lock, in one transaction. Raises SqlFailure.
void prepare(PgConn &conn);
// Forgets the changes older than retentionDays and raises the horizon past them.
void prune(PgConn &conn, int retentionDays);

} // namespace PgChangeTracking

// Listens on a connection of its own (never one of the client links) for the changes any
// server on the database makes, and calls changed() on its thread for each notification.
// A broken connection is opened again, a few seconds later.
class PgChangeListener final {
public:
    PgChangeListener(QString conninfo, std::function<void()> changed);
    ~PgChangeListener();
    PgChangeListener(const PgChangeListener &) = delete;
    PgChangeListener &operator=(const PgChangeListener &) = delete;

private:
    void run();
    // Waits on the connection (or just waits without one) until it has input or we stop.
    bool wait(int socket, int milliseconds);

    QString m_conninfo;
    std::function<void()> m_changed;
    int m_wake[2] = {-1, -1}; // a pipe that ends the wait at destruction
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};
