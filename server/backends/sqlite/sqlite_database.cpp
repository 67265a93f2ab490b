#include "sqlite_database.h"

#include <algorithm>

namespace qm::sqlite {

SqliteDatabase::SqliteDatabase(DatabaseOptions options) : m_options(std::move(options)) {
    m_options.poolSize = std::max<std::size_t>(m_options.poolSize, 1);
    // Every connection to ":memory:" opens a database of its own: a pool of
    // them would answer each request from a different, mostly empty one.
    if (m_options.path == ":memory:")
        m_options.poolSize = 1;
}

SqliteDatabase::~SqliteDatabase() = default;

Result<std::unique_ptr<SqliteDatabase>> SqliteDatabase::open(DatabaseOptions options) {
    std::unique_ptr<SqliteDatabase> db(new SqliteDatabase(std::move(options)));
    auto first = db->openConnection();
    if (!first)
        return first.error();
    db->m_idle.push_back(std::move(*first));
    db->m_open = 1;
    return db;
}

Result<std::unique_ptr<SqliteConnection>> SqliteDatabase::openConnection() {
    ConnectionOptions co;
    co.busyTimeoutMs = m_options.busyTimeoutMs;
    co.statementCacheSize = m_options.statementCacheSize;
    co.statementCacheBytes = m_options.statementCacheBytes;
    co.statementTimeout = m_options.statementTimeout;
    co.writeQueue = m_writeQueue;
    auto connection = SqliteConnection::open(m_options.path, co);
    if (connection && m_options.onOpen)
        m_options.onOpen((*connection)->handle());
    return connection;
}

Result<Lease> SqliteDatabase::acquire() {
    std::unique_ptr<SqliteConnection> connection;
    {
        std::unique_lock lock(m_mutex);
        m_returned.wait(lock, [&] { return !m_idle.empty() || m_open < m_options.poolSize; });
        if (!m_idle.empty()) {
            connection = std::move(m_idle.back());
            m_idle.pop_back();
        } else {
            ++m_open; // reserve the slot; opened outside the lock
        }
    }
    if (!connection) {
        auto opened = openConnection();
        if (!opened) {
            std::lock_guard lock(m_mutex);
            --m_open;
            m_returned.notify_one();
            return opened.error();
        }
        connection = std::move(*opened);
    }
    return Lease(connection.release(),
                 [this](Connection *c) { release(static_cast<SqliteConnection *>(c)); });
}

void SqliteDatabase::release(SqliteConnection *connection) {
    std::unique_ptr<SqliteConnection> owned(connection);
    // A request that ended without commit or rollback must not leave its
    // write lock, nor its turn to write, to the next one.
    (void)owned->rollback();
    // A server's connections live long: their statistics are refreshed hourly.
    owned->optimizeEvery(std::chrono::hours(1));
    std::lock_guard lock(m_mutex);
    m_idle.push_back(std::move(owned));
    m_returned.notify_one();
}

} // namespace qm::sqlite
