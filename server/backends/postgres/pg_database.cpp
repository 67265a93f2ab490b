/*
 * Pools PostgreSQL sessions for the service. open parses the URL and may connect a first session.
 * acquire hands out an idle session, or opens a new one while fewer than poolSize exist. Each
 * lease's deleter returns its session through release, which rolls back a leftover transaction
 * before giveBack puts the session on the idle list. m_mutex guards m_idle and m_open, and
 * m_returned wakes acquirers when a slot or a session comes free.
 */
#include "pg_database.h"

#include <algorithm>

namespace qm::postgres {

PostgresDatabase::PostgresDatabase(DatabaseOptions options, ConnectParams params)
    : m_options(std::move(options)), m_params(std::move(params)) {
    // With a pool size of zero, acquire could never open a session and every call would wait out
    // the timeout; the clamp keeps one slot.
    m_options.poolSize = std::max<std::size_t>(m_options.poolSize, 1);
}

PostgresDatabase::~PostgresDatabase() = default;

Result<std::unique_ptr<PostgresDatabase>> PostgresDatabase::open(DatabaseOptions options) {
    auto params = parseUrl(options.url);
    if (!params)
        return params.error();
    // The URL is not kept beyond this point: it is no longer needed.
    options.url.clear();
    // Plain new, since std::make_unique can't reach the private constructor.
    std::unique_ptr<PostgresDatabase> db(new PostgresDatabase(std::move(options), *params));
    if (db->m_options.connectAtOpen) {
        auto first = PostgresConnection::open(db->m_params, db->m_options.connection);
        if (!first)
            return first.error();
        db->m_idle.push_back(std::move(*first));
        // This session counts toward poolSize, so acquire opens at most poolSize - 1 more.
        db->m_open = 1;
    }
    return db;
}

Result<Lease> PostgresDatabase::acquire() {
    std::unique_ptr<PostgresConnection> connection;
    {
        std::unique_lock lock(m_mutex);
        // The predicate is rechecked on every wakeup, so free is false only when the timeout
        // passes with no idle session and all poolSize slots taken.
        const bool free = m_returned.wait_for(lock, m_options.acquireTimeout, [&] {
            return !m_idle.empty() || m_open < m_options.poolSize;
        });
        if (!free)
            return wire::fail("database busy: no free connection within " +
                                  std::to_string(m_options.acquireTimeout.count()) + " ms",
                              wire::ErrorCode::Busy);
        if (!m_idle.empty()) {
            connection = std::move(m_idle.back());
            m_idle.pop_back();
        } else {
            ++m_open; // reserve the slot; connected outside the lock
        }
    }
    if (!connection) {
        auto opened = PostgresConnection::open(m_params, m_options.connection);
        if (!opened) {
            std::lock_guard lock(m_mutex);
            // Frees the reserved slot and wakes one waiter, which may then try to open a session
            // itself.
            --m_open;
            m_returned.notify_one();
            return opened.error();
        }
        connection = std::move(*opened);
    } else if (!connection->healthy()) {
        if (auto r = connection->reconnect(); !r) {
            giveBack(std::move(connection)); // stays in the pool, retried next time
            return r.error();
        }
    }
    return Lease(connection.release(),
                 [this](Connection *c) { release(static_cast<PostgresConnection *>(c)); });
}

void PostgresDatabase::release(PostgresConnection *connection) {
    std::unique_ptr<PostgresConnection> owned(connection);
    // A request that ended without commit or rollback must not leave its
    // transaction (and its locks) to the next one.
    if (owned->inTransaction())
        (void)owned->rollback();
    giveBack(std::move(owned));
}

void PostgresDatabase::giveBack(std::unique_ptr<PostgresConnection> connection) {
    std::lock_guard lock(m_mutex);
    m_idle.push_back(std::move(connection));
    m_returned.notify_one();
}

} // namespace qm::postgres
