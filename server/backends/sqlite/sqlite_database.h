#pragma once
// A SQLite database file behind a pool of connections, one per concurrent
// request.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "backends/backend.h"
#include "sqlite_connection.h"

namespace qm::sqlite {

struct DatabaseOptions {
    std::string path;
    // Size it like the HTTP worker pool: a request never waits for a
    // connection while a worker is free.
    std::size_t poolSize = 64;
    // The longest a writer waits for its turn (and for other processes).
    int busyTimeoutMs = 5000;
    std::size_t statementCacheSize = 128;
    // Memory the prepared statements kept may take (as SQLite counts it).
    std::size_t statementCacheBytes = std::size_t{4} << 20;
    // Longest a statement may run; zero: no limit.
    std::chrono::milliseconds statementTimeout{0};
    // Runs on every new connection, before it is first handed out; the
    // translator registers its functions and collations here.
    std::function<void(sqlite3 *)> onOpen;
};

class SqliteDatabase final : public Database {
public:
    // Opens the first connection at once, so a bad path fails here and not
    // on the first request.
    static Result<std::unique_ptr<SqliteDatabase>> open(DatabaseOptions options);
    ~SqliteDatabase() override;

    Dialect dialect() const override { return Dialect::SQLite; }
    // Leases must end before the database is destroyed.
    Result<Lease> acquire() override;

    const std::string &path() const { return m_options.path; }

private:
    explicit SqliteDatabase(DatabaseOptions options);
    Result<std::unique_ptr<SqliteConnection>> openConnection();
    void release(SqliteConnection *connection);

    DatabaseOptions m_options;
    // Every connection of this file writes in turn (see WriteQueue).
    std::shared_ptr<WriteQueue> m_writeQueue = std::make_shared<WriteQueue>();
    std::mutex m_mutex;
    std::condition_variable m_returned;
    std::vector<std::unique_ptr<SqliteConnection>> m_idle;
    std::size_t m_open = 0; // connections that exist, idle or leased
};

} // namespace qm::sqlite
