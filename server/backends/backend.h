#pragma once
// The contract between qmserver's service layer and a database engine.
//
// A Database is one configured database (one "Port"). It hands out
// Connections for the length of one request; a Connection is used by one
// thread at a time and goes back to its pool when the Lease ends.
// Every call answers a Result: engine errors become Error values whose
// message is the engine's own text, never an exception. Statements and the
// catalogue's TableInfo are the translator's types (tsql/translator.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tsql/translator.h"

namespace qm {

class Connection {
public:
    virtual ~Connection() = default;
    virtual Dialect dialect() const = 0;

    virtual Result<void> begin() = 0;
    virtual Result<void> commit() = 0;
    virtual Result<void> rollback() = 0;

    // A transaction for a request that only reads. Engines that lock the
    // whole database for writing let it run beside a writer instead of
    // queueing behind it; a write inside it is still allowed but may fail if
    // another writer committed since the transaction first read.
    virtual Result<void> beginRead() { return begin(); }

    // Whether running the statement may change the database; an engine that
    // can't tell answers true. Cheap where statements are cached: the
    // statement is prepared once and reused by execute().
    virtual Result<bool> writes(const Statement &statement) {
        (void)statement;
        return true;
    }

    // Runs one statement. When it yields rows and `out` is given, the rows go
    // to `out` (the backend calls out->begin with the columns). Answers the
    // number of rows the statement inserted, changed or deleted; 0 for a query.
    // Prepared statements are kept per connection, keyed by the SQL text.
    virtual Result<std::int64_t> execute(const Statement &statement, wire::PacketWriter *out) = 0;

    // The first column of the first row; Null when there is no row.
    virtual Result<Value> scalar(const Statement &statement) = 0;

    // Tables and views with their columns, for the translator's catalogue.
    virtual Result<std::vector<TableInfo>> describe() = 0;

    // Stops the statement running on this connection, from any thread (the
    // caller went away, the server is stopping), and fails every later one
    // with ErrorCode::Timeout until clearCancel(). The request's transaction
    // then rolls back as after any failure.
    virtual void cancel() {}
    virtual void clearCancel() {}

    // Appends rows to a table at bulk speed, in the current transaction: one
    // INSERT prepared once (SQLite), COPY (PostgreSQL). Names as the catalogue
    // spells them; each row holds a value per column.
    virtual Result<void> copyRows(const std::string &table, const std::vector<std::string> &columns,
                                  const std::vector<std::vector<Value>> &rows) {
        const std::string sql = insertStatement(table, columns);
        for (const auto &row : rows)
            if (auto r = execute(Statement{sql, row, {}}, nullptr); !r)
                return r.error();
        return {};
    }

protected:
    // INSERT INTO "table" ("a", "b") VALUES (?1, ?2)
    static std::string insertStatement(const std::string &table, const std::vector<std::string> &columns) {
        std::string sql = "INSERT INTO \"" + table + "\" (";
        std::string marks;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            sql += (i ? ", \"" : "\"") + columns[i] + "\"";
            marks += (i ? ", ?" : "?") + std::to_string(i + 1);
        }
        return sql + ") VALUES (" + marks + ")";
    }
};

using Lease = std::unique_ptr<Connection, std::function<void(Connection *)>>;

class Database {
public:
    virtual ~Database() = default;
    virtual Dialect dialect() const = 0;
    // Borrows a connection for one request (blocks while the pool is empty).
    virtual Result<Lease> acquire() = 0;
};

} // namespace qm
