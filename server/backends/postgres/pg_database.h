#pragma once
// A PostgreSQL database behind a bounded pool of sessions.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backends/backend.h"
#include "pg_connection.h"
#include "pg_url.h"

namespace qm::postgres {

struct DatabaseOptions {
    // postgresql://user@host[:port]/dbname, or with ?host=/socket/dir.
    // The password comes from PGPASSWORD or the password file, never from here.
    std::string url;
    // Every qmserver instance holds up to this many sessions; several
    // instances share the server's max_connections (100 by default).
    std::size_t poolSize = 20;
    // How long acquire() waits for a session that another request holds.
    std::chrono::milliseconds acquireTimeout{10'000};
    // Opens the first session in open(), so a wrong URL or a database that
    // isn't there fails at start-up rather than on the first request.
    bool connectAtOpen = true;
    ConnectionOptions connection;
};

class PostgresDatabase final : public Database {
public:
    static Result<std::unique_ptr<PostgresDatabase>> open(DatabaseOptions options);
    ~PostgresDatabase() override;

    Dialect dialect() const override { return Dialect::PostgreSQL; }
    // Hands out a healthy session: a session the server dropped is opened
    // again first. Answers "database unavailable: ..." when the server can't
    // be reached, and an error when every session stays busy for the
    // acquire timeout. Leases must end before the database is destroyed.
    Result<Lease> acquire() override;

    // "dbname on host" for the log; the URL itself is never shown.
    std::string where() const { return m_params.where(); }

private:
    PostgresDatabase(DatabaseOptions options, ConnectParams params);
    void release(PostgresConnection *connection);
    void giveBack(std::unique_ptr<PostgresConnection> connection);

    DatabaseOptions m_options;
    ConnectParams m_params;
    std::mutex m_mutex;
    std::condition_variable m_returned;
    std::vector<std::unique_ptr<PostgresConnection>> m_idle;
    std::size_t m_open = 0; // sessions that exist, idle or leased
};

} // namespace qm::postgres
