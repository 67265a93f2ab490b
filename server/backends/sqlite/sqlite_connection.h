#pragma once
// One SQLite connection: transactions, statements streamed into packets.

#include <cstddef>
#include <memory>
#include <string>

#include <sqlite3.h>

#include "backends/backend.h"
#include "statement_cache.h"

namespace qm::sqlite {

struct ConnectionOptions {
    int busyTimeoutMs = 5000;
    std::size_t statementCacheSize = 128;
};

class SqliteConnection final : public Connection {
public:
    // Opens (creating when missing) the database file with WAL,
    // synchronous=NORMAL, foreign keys and the busy timeout.
    static Result<std::unique_ptr<SqliteConnection>> open(const std::string &path,
                                                          const ConnectionOptions &options);
    ~SqliteConnection() override;

    Dialect dialect() const override { return Dialect::SQLite; }
    Result<void> begin() override;
    Result<void> commit() override;
    Result<void> rollback() override;
    Result<std::int64_t> execute(const Statement &statement, wire::PacketWriter *out) override;
    Result<Value> scalar(const Statement &statement) override;
    Result<std::vector<TableInfo>> describe() override;

    sqlite3 *handle() const { return m_db; }
    bool inTransaction() const { return sqlite3_get_autocommit(m_db) == 0; }

private:
    explicit SqliteConnection(sqlite3 *db, const ConnectionOptions &options);
    Result<void> run(const char *sql);
    Result<sqlite3_stmt *> prepareBound(const Statement &statement);

    sqlite3 *m_db;
    StatementCache m_cache;
};

} // namespace qm::sqlite
