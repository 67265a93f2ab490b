#pragma once
// One PostgreSQL session: transactions, statements prepared once and reused,
// results streamed into packets.

#include <atomic>
#include <chrono>
#include <mutex>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <libpq-fe.h>

#include "backends/backend.h"
#include "pg_url.h"
#include "prepared_cache.h"

namespace qm::postgres {

enum class RowMode {
    // libpq hands over one row at a time: memory stays flat for any result.
    SingleRow,
    // libpq collects the whole result first; fewer allocations per row.
    WholeResult,
};

struct ConnectionOptions {
    std::size_t statementCacheSize = 256;
    // SQL text the prepared statements kept may take.
    std::size_t statementCacheBytes = std::size_t{4} << 20;
    RowMode rowMode = RowMode::SingleRow;
    // The session's statement_timeout; zero: none.
    std::chrono::milliseconds statementTimeout{0};
};

// Errors caused by a lost or refused session start with this text; the
// service shows them in sErr.
inline constexpr const char *kUnavailable = "database unavailable: ";

class PostgresConnection final : public Connection {
public:
    // Connects at once; a refused connection answers "database unavailable: ...".
    static Result<std::unique_ptr<PostgresConnection>> open(const ConnectParams &params,
                                                            const ConnectionOptions &options);
    ~PostgresConnection() override;
    PostgresConnection(const PostgresConnection &) = delete;
    PostgresConnection &operator=(const PostgresConnection &) = delete;

    Dialect dialect() const override { return Dialect::PostgreSQL; }
    // A BEGIN that finds the session lost (the server restarted since the
    // last request) reconnects once and begins again: nothing ran yet.
    Result<void> begin() override;
    // A transaction that an earlier failure aborted is rolled back by the
    // server's COMMIT; that answers an error, not success.
    Result<void> commit() override;
    Result<void> rollback() override;
    Result<std::int64_t> execute(const Statement &statement, wire::PacketWriter *out) override;
    Result<Value> scalar(const Statement &statement) override;
    Result<std::vector<TableInfo>> describe() override;
    // Sends the server a cancel request for the running statement.
    void cancel() override;
    void clearCancel() override { m_cancelled.store(false); }
    Result<void> copyRows(const std::string &table, const std::vector<std::string> &columns,
                          const std::vector<std::vector<Value>> &rows) override;

    // True when the session is still usable as far as can be told without a
    // round trip: a server that went away has left an end-of-file to read.
    bool healthy();
    // Opens the session again; prepared statements start over.
    Result<void> reconnect();

    bool inTransaction() const;
    PGconn *handle() const { return m_conn; }
    std::size_t preparedCount() const { return m_prepared.size(); }

private:
    struct Params;
    PostgresConnection(PGconn *conn, const ConnectionOptions &options);
    Result<void> run(const char *sql);
    Result<std::string> prepare(const std::string &sql);
    void deallocate(std::string name);
    void flushDeallocations();
    Error failure(const PGresult *result, const std::string &sql = {});
    Result<std::int64_t> executeOnce(const Statement &statement, wire::PacketWriter *out);
    Result<Value> scalarOnce(const Statement &statement);
    bool retryAfterStalePlan();
    // The session's settings, after connecting and after each reconnect.
    Result<void> settle();
    Result<std::int64_t> stream(const std::string &name, const Statement &statement,
                                const Params &params, wire::PacketWriter &out);

    PGconn *m_conn;
    std::mutex m_cancelMutex; // guards m_cancel against a reconnect
    PGcancel *m_cancel = nullptr;
    std::atomic<bool> m_cancelled{false};
    ConnectionOptions m_options;
    PreparedCache m_prepared;
    std::vector<std::string> m_pendingDeallocations;
    bool m_stalePlan = false;          // the last failure was a plan gone stale
    bool m_transactionUntouched = false; // BEGIN ran, no statement yet
};

} // namespace qm::postgres
