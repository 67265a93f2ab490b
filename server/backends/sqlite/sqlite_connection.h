#pragma once
// One SQLite connection: transactions, statements streamed into packets.

#include <atomic>
#include <cstddef>
#include <memory>
#include <chrono>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "backends/backend.h"
#include "statement_cache.h"
#include "write_queue.h"

namespace qm::sqlite {

struct ConnectionOptions {
    // How long a writer waits for its turn, and SQLite's own wait for locks
    // held by other processes.
    int busyTimeoutMs = 5000;
    std::size_t statementCacheSize = 128;
    // Memory the prepared statements kept may take (as SQLite counts it).
    std::size_t statementCacheBytes = std::size_t{4} << 20;
    // Longest a statement may run before it is stopped; zero: no limit.
    std::chrono::milliseconds statementTimeout{0};
    // Shared by every connection to the same file; none: writers are not
    // queued in-process and only SQLite's busy handler arbitrates.
    std::shared_ptr<WriteQueue> writeQueue;
};

class SqliteConnection final : public Connection {
public:
    // Opens (creating when missing) the database file with WAL,
    // synchronous=NORMAL, foreign keys and the busy timeout.
    static Result<std::unique_ptr<SqliteConnection>> open(const std::string &path,
                                                          const ConnectionOptions &options);
    ~SqliteConnection() override;

    Dialect dialect() const override { return Dialect::SQLite; }
    // Takes the writer's turn, then BEGIN IMMEDIATE.
    Result<void> begin() override;
    // Deferred BEGIN: reads from a snapshot beside the writer. A statement
    // that writes takes the writer's turn when it runs.
    Result<void> beginRead() override;
    Result<void> commit() override;
    Result<void> rollback() override;
    Result<bool> writes(const Statement &statement) override;
    Result<std::int64_t> execute(const Statement &statement, wire::PacketWriter *out) override;
    Result<Value> scalar(const Statement &statement) override;
    Result<std::vector<TableInfo>> describe() override;
    void cancel() override;
    void clearCancel() override { m_cancelled.store(false); }
    // One prepared INSERT, bound and stepped per row.
    Result<void> copyRows(const std::string &table, const std::vector<std::string> &columns,
                          const std::vector<std::vector<Value>> &rows) override;

    sqlite3 *handle() const { return m_db; }
    bool inTransaction() const { return sqlite3_get_autocommit(m_db) == 0; }

    // PRAGMA optimize: refreshes the planner's statistics of tables whose
    // queries would gain from it, at most once per `interval`; best effort (a
    // failure only leaves the old statistics).
    void optimizeEvery(std::chrono::seconds interval);

private:
    explicit SqliteConnection(sqlite3 *db, const ConnectionOptions &options);
    Result<void> run(const char *sql);
    Result<void> runCached(std::string_view sql);
    Result<sqlite3_stmt *> prepareBound(const Statement &statement);
    // Takes the writer's turn for a statement that writes: until the
    // transaction ends, or into `scoped` outside a transaction.
    Result<void> claimTurn(sqlite3_stmt *stmt, WriteTurn &scoped);
    Error lockTimeout() const;
    // The engine's error, or why a statement was stopped.
    Error failure() const;
    static Error failureOfCancel();
    // SQLite's progress handler: nonzero stops the statement.
    static int onProgress(void *self);

    // While a statement of execute() or scalar() runs: its deadline.
    struct Running {
        SqliteConnection &c;
        explicit Running(SqliteConnection &connection);
        ~Running() { c.m_running.store(false); }
    };

    sqlite3 *m_db;
    std::chrono::steady_clock::time_point m_optimized = std::chrono::steady_clock::now();
    StatementCache m_cache;
    std::shared_ptr<WriteQueue> m_writeQueue;
    std::chrono::milliseconds m_turnTimeout;
    WriteTurn m_turn; // held from the first write of a transaction to its end
    std::chrono::milliseconds m_statementTimeout;
    std::chrono::steady_clock::time_point m_deadline{};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_cancelled{false};
};

} // namespace qm::sqlite
