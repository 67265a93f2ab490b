#include "sqlite_connection.h"

#include <charconv>
#include <cmath>
#include <span>
#include <string_view>
#include <variant>

#include "column_types.h"
#include "engine_error.h"

namespace qm::sqlite {

namespace {

// Resets the statement however the caller leaves: a statement left mid-step
// would keep its read snapshot open and hold back WAL checkpoints.
struct ResetGuard {
    sqlite3_stmt *stmt;
    ~ResetGuard() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

std::string_view columnText(sqlite3_stmt *stmt, int i) {
    auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
    return {p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))};
}

wire::ColumnType typeFromStorage(int storageClass) {
    switch (storageClass) {
    case SQLITE_INTEGER:
        return wire::ColumnType::Integer;
    case SQLITE_FLOAT:
        return wire::ColumnType::Float;
    case SQLITE_BLOB:
        return wire::ColumnType::Bytes;
    default:
        return wire::ColumnType::Text;
    }
}

std::vector<wire::Column> resultColumns(sqlite3_stmt *stmt, const Statement &statement,
                                        bool haveRow) {
    const int n = sqlite3_column_count(stmt);
    std::vector<wire::Column> columns;
    columns.reserve(n);
    const bool typesGiven = statement.resultTypes.size() == static_cast<std::size_t>(n);
    for (int i = 0; i < n; ++i) {
        wire::Column c;
        const char *name = sqlite3_column_name(stmt, i);
        c.name = name ? name : "";
        if (typesGiven) {
            c.type = statement.resultTypes[i];
        } else if (const char *decl = sqlite3_column_decltype(stmt, i)) {
            c.type = columnTypeFromDecl(decl);
        } else if (haveRow) {
            c.type = typeFromStorage(sqlite3_column_type(stmt, i));
        }
        columns.push_back(std::move(c));
    }
    return columns;
}

bool parseInteger(std::string_view s, std::int64_t &out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

// SQLite is dynamically typed: a cell may hold another storage class than its
// column declares (an integer column fed '12' by a statement without
// affinity, an expression that yields a real). The packet column promises a
// type, so numeric cells are converted when that loses nothing and written as
// they are stored otherwise.
void writeCell(sqlite3_stmt *stmt, int i, wire::ColumnType type, wire::PacketWriter &out) {
    const int storage = sqlite3_column_type(stmt, i);
    if (storage == SQLITE_NULL) {
        out.null();
        return;
    }
    using wire::ColumnType;
    switch (type) {
    case ColumnType::Integer:
        if (storage == SQLITE_INTEGER) {
            out.integer(sqlite3_column_int64(stmt, i));
            return;
        }
        if (storage == SQLITE_FLOAT) {
            double d = sqlite3_column_double(stmt, i);
            if (std::trunc(d) == d && std::fabs(d) < 9.0e15)
                out.integer(static_cast<std::int64_t>(d));
            else
                out.real(d);
            return;
        }
        if (storage == SQLITE_TEXT) {
            std::int64_t v = 0;
            if (parseInteger(columnText(stmt, i), v)) {
                out.integer(v);
                return;
            }
        }
        break;
    case ColumnType::Float:
    case ColumnType::Money:
        if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) {
            out.real(sqlite3_column_double(stmt, i));
            return;
        }
        break;
    case ColumnType::Boolean:
        if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) {
            out.boolean(sqlite3_column_double(stmt, i) != 0.0);
            return;
        }
        break;
    default:
        break;
    }
    switch (storage) {
    case SQLITE_INTEGER:
        out.integer(sqlite3_column_int64(stmt, i));
        return;
    case SQLITE_FLOAT:
        out.real(sqlite3_column_double(stmt, i));
        return;
    case SQLITE_BLOB: {
        auto *p = static_cast<const std::uint8_t *>(sqlite3_column_blob(stmt, i));
        out.bytes({p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))});
        return;
    }
    default:
        out.text(columnText(stmt, i));
        return;
    }
}

Value cellValue(sqlite3_stmt *stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_NULL:
        return wire::Null{};
    case SQLITE_INTEGER:
        return std::int64_t{sqlite3_column_int64(stmt, i)};
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, i);
    case SQLITE_BLOB: {
        auto *p = static_cast<const std::uint8_t *>(sqlite3_column_blob(stmt, i));
        return wire::Bytes(p, p + sqlite3_column_bytes(stmt, i));
    }
    default:
        return std::string(columnText(stmt, i));
    }
}

int bindValue(sqlite3_stmt *stmt, int index, const Value &v) {
    // SQLITE_STATIC: the parameters outlive the step loop, and the bindings
    // are cleared before the caller gets control back.
    return std::visit(
        [&](const auto &x) -> int {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, wire::Null>)
                return sqlite3_bind_null(stmt, index);
            else if constexpr (std::is_same_v<T, bool>)
                return sqlite3_bind_int(stmt, index, x ? 1 : 0);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return sqlite3_bind_int64(stmt, index, x);
            else if constexpr (std::is_same_v<T, double>)
                return sqlite3_bind_double(stmt, index, x);
            else if constexpr (std::is_same_v<T, std::string>)
                return sqlite3_bind_text64(stmt, index, x.data(), x.size(), SQLITE_STATIC,
                                           SQLITE_UTF8);
            else
                return sqlite3_bind_blob64(stmt, index, x.data(), x.size(), SQLITE_STATIC);
        },
        v);
}

} // namespace

Result<std::unique_ptr<SqliteConnection>> SqliteConnection::open(const std::string &path,
                                                                 const ConnectionOptions &options) {
    sqlite3 *db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return wire::fail("cannot open " + path + ": " + message);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, options.busyTimeoutMs);
    std::unique_ptr<SqliteConnection> connection(new SqliteConnection(db, options));
    for (const char *pragma :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON"}) {
        if (auto r = connection->run(pragma); !r)
            return wire::fail("cannot open " + path + ": " + r.error().message);
    }
    return connection;
}

SqliteConnection::SqliteConnection(sqlite3 *db, const ConnectionOptions &options)
    : m_db(db), m_cache(db, options.statementCacheSize, options.statementCacheBytes), m_writeQueue(options.writeQueue),
      m_turnTimeout(options.busyTimeoutMs), m_statementTimeout(options.statementTimeout) {
    // Every few thousand steps of a statement: a look at the clock and a flag,
    // a fraction of a microsecond against the tens of microseconds between calls.
    sqlite3_progress_handler(m_db, 4000, &SqliteConnection::onProgress, this);
}

SqliteConnection::Running::Running(SqliteConnection &connection) : c(connection) {
    if (c.m_statementTimeout.count() > 0)
        c.m_deadline = std::chrono::steady_clock::now() + c.m_statementTimeout;
    c.m_running.store(true);
}

int SqliteConnection::onProgress(void *p) {
    auto *self = static_cast<SqliteConnection *>(p);
    if (!self->m_running.load(std::memory_order_relaxed))
        return 0; // BEGIN, COMMIT and ROLLBACK always finish
    if (self->m_cancelled.load(std::memory_order_relaxed))
        return 1;
    return self->m_statementTimeout.count() > 0 && std::chrono::steady_clock::now() > self->m_deadline;
}

void SqliteConnection::cancel() {
    m_cancelled.store(true);
    if (m_running.load())
        sqlite3_interrupt(m_db);
}

Error SqliteConnection::failureOfCancel() {
    return Error{"语句已取消 (the statement was cancelled: the caller went away or the server is stopping)",
                 wire::ErrorCode::Timeout};
}

Error SqliteConnection::failure() const {
    if ((sqlite3_errcode(m_db) & 0xff) != SQLITE_INTERRUPT)
        return engineError(m_db);
    if (m_cancelled.load())
        return failureOfCancel();
    return Error{"语句超时 (the statement ran longer than " +
                     std::to_string(m_statementTimeout.count() / 1000.0).substr(0, 5) +
                     " s and was stopped)",
                 wire::ErrorCode::Timeout};
}

void SqliteConnection::optimizeEvery(std::chrono::seconds interval) {
    const auto now = std::chrono::steady_clock::now();
    if (inTransaction() || now - m_optimized < interval)
        return;
    m_optimized = now;
    auto stmt = m_cache.get("PRAGMA optimize");
    if (!stmt)
        return;
    WriteTurn turn; // it may write the statistics
    ResetGuard guard{*stmt};
    if (!claimTurn(*stmt, turn))
        return;
    while (sqlite3_step(*stmt) == SQLITE_ROW) {
    }
}

SqliteConnection::~SqliteConnection() {
    // What the connection learnt of its queries goes into the statistics.
    optimizeEvery(std::chrono::seconds(0));
    if (inTransaction())
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_turn.release();
    // The cache finalises its statements in its own destructor, which runs
    // after this body; sqlite3_close_v2 defers the close until then.
    sqlite3_close_v2(m_db);
}

Result<void> SqliteConnection::run(const char *sql) {
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        Error error = engineError(m_db);
        if (message)
            error.message = message;
        sqlite3_free(message);
        return error;
    }
    return {};
}

// BEGIN and COMMIT run on every request: kept prepared like any statement.
Result<void> SqliteConnection::runCached(std::string_view sql) {
    auto stmt = m_cache.get(sql);
    if (!stmt)
        return stmt.error();
    ResetGuard guard{*stmt};
    if (sqlite3_step(*stmt) != SQLITE_DONE)
        return engineError(m_db);
    return {};
}

Error SqliteConnection::lockTimeout() const {
    return Error{"database is locked (no turn to write within " +
                     std::to_string(m_turnTimeout.count()) + " ms)",
                 wire::ErrorCode::Busy};
}

// The turn comes first, then BEGIN IMMEDIATE takes SQLite's write lock, which
// no other writer of this process can hold by then. Taking the lock up front
// means a request that reads and then writes never fails half-way with
// SQLITE_BUSY_SNAPSHOT.
Result<void> SqliteConnection::begin() {
    if (!m_turn.acquire(m_writeQueue.get(), m_turnTimeout))
        return lockTimeout();
    auto r = runCached("BEGIN IMMEDIATE");
    if (!r)
        m_turn.release();
    return r;
}

Result<void> SqliteConnection::beginRead() {
    return runCached("BEGIN");
}

Result<void> SqliteConnection::commit() {
    auto r = runCached("COMMIT");
    // A COMMIT that failed may leave the transaction open (the caller rolls
    // back); the turn goes only with the transaction.
    if (!inTransaction())
        m_turn.release();
    return r;
}

Result<void> SqliteConnection::rollback() {
    Result<void> r;
    if (inTransaction())
        r = runCached("ROLLBACK");
    if (!inTransaction())
        m_turn.release();
    return r;
}

Result<bool> SqliteConnection::writes(const Statement &statement) {
    auto stmt = m_cache.get(statement.sql);
    if (!stmt)
        return stmt.error();
    return sqlite3_stmt_readonly(*stmt) == 0;
}

Result<void> SqliteConnection::claimTurn(sqlite3_stmt *stmt, WriteTurn &scoped) {
    if (m_turn.held() || sqlite3_stmt_readonly(stmt))
        return {};
    WriteTurn &turn = inTransaction() ? m_turn : scoped;
    if (!turn.acquire(m_writeQueue.get(), m_turnTimeout))
        return lockTimeout();
    return {};
}

Result<sqlite3_stmt *> SqliteConnection::prepareBound(const Statement &statement) {
    auto stmt = m_cache.get(statement.sql);
    if (!stmt)
        return stmt.error();
    const int wanted = sqlite3_bind_parameter_count(*stmt);
    if (static_cast<std::size_t>(wanted) != statement.params.size())
        return wire::fail("statement expects " + std::to_string(wanted) + " parameters, got " +
                          std::to_string(statement.params.size()));
    for (std::size_t i = 0; i < statement.params.size(); ++i) {
        if (bindValue(*stmt, static_cast<int>(i + 1), statement.params[i]) != SQLITE_OK) {
            Error error = engineError(m_db);
            sqlite3_clear_bindings(*stmt);
            return error;
        }
    }
    return *stmt;
}

Result<std::int64_t> SqliteConnection::execute(const Statement &statement,
                                               wire::PacketWriter *out) {
    if (m_cancelled.load())
        return failureOfCancel();
    Running running(*this);
    auto prepared = prepareBound(statement);
    if (!prepared)
        return prepared.error();
    sqlite3_stmt *stmt = *prepared;
    // Declared first so that it ends last: a write outside a transaction is
    // done only once its statement is reset.
    WriteTurn autocommitTurn;
    ResetGuard guard{stmt};
    if (auto r = claimTurn(stmt, autocommitTurn); !r)
        return r.error();

    const sqlite3_int64 changesBefore = sqlite3_total_changes64(m_db);
    const int columnCount = sqlite3_column_count(stmt);
    int rc = sqlite3_step(stmt);

    if (columnCount > 0 && out) {
        std::vector<wire::Column> columns = resultColumns(stmt, statement, rc == SQLITE_ROW);
        std::vector<wire::ColumnType> types;
        types.reserve(columns.size());
        for (const auto &c : columns)
            types.push_back(c.type);
        out->begin(std::move(columns));
        while (rc == SQLITE_ROW) {
            for (int i = 0; i < columnCount; ++i)
                writeCell(stmt, i, types[i], *out);
            out->endRow();
            rc = sqlite3_step(stmt);
        }
    } else {
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(stmt);
    }
    if (rc != SQLITE_DONE)
        return failure();

    // sqlite3_changes() keeps the count of the last INSERT/UPDATE/DELETE, so a
    // CREATE or a query after an UPDATE would repeat that count. Only a
    // statement that changed rows itself answers a count.
    if (sqlite3_stmt_readonly(stmt) || sqlite3_total_changes64(m_db) == changesBefore)
        return std::int64_t{0};
    return std::int64_t{sqlite3_changes64(m_db)};
}

Result<void> SqliteConnection::copyRows(const std::string &table, const std::vector<std::string> &columns,
                                        const std::vector<std::vector<Value>> &rows) {
    auto stmt = m_cache.get(insertStatement(table, columns));
    if (!stmt)
        return stmt.error();
    WriteTurn autocommitTurn;
    if (auto r = claimTurn(*stmt, autocommitTurn); !r)
        return r.error();
    for (const auto &row : rows) {
        ResetGuard guard{*stmt};
        if (row.size() != columns.size())
            return wire::fail("copyRows: a row of " + std::to_string(row.size()) + " values for " +
                              std::to_string(columns.size()) + " columns");
        for (std::size_t i = 0; i < row.size(); ++i)
            if (bindValue(*stmt, static_cast<int>(i + 1), row[i]) != SQLITE_OK)
                return engineError(m_db);
        if (sqlite3_step(*stmt) != SQLITE_DONE)
            return engineError(m_db);
    }
    return {};
}

Result<Value> SqliteConnection::scalar(const Statement &statement) {
    if (m_cancelled.load())
        return failureOfCancel();
    Running running(*this);
    auto prepared = prepareBound(statement);
    if (!prepared)
        return prepared.error();
    sqlite3_stmt *stmt = *prepared;
    // Declared first so that it ends last: a write outside a transaction is
    // done only once its statement is reset.
    WriteTurn autocommitTurn;
    ResetGuard guard{stmt};
    if (auto r = claimTurn(stmt, autocommitTurn); !r)
        return r.error();
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return sqlite3_column_count(stmt) > 0 ? cellValue(stmt, 0) : Value{wire::Null{}};
    if (rc != SQLITE_DONE)
        return failure();
    return Value{wire::Null{}};
}

Result<std::vector<TableInfo>> SqliteConnection::describe() {
    std::vector<TableInfo> tables;
    {
        // pragma_table_list tells virtual tables (full-text indexes) and their shadow
        // tables apart: statements name neither.
        auto stmt = m_cache.get("SELECT name, type FROM pragma_table_list "
                                "WHERE schema = 'main' AND type IN ('table','view') "
                                "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
        if (!stmt)
            return stmt.error();
        ResetGuard guard{*stmt};
        int rc;
        while ((rc = sqlite3_step(*stmt)) == SQLITE_ROW) {
            TableInfo t;
            t.name = std::string(columnText(*stmt, 0));
            t.isView = columnText(*stmt, 1) == "view";
            tables.push_back(std::move(t));
        }
        if (rc != SQLITE_DONE)
            return engineError(m_db);
    }
    // An INTEGER PRIMARY KEY is the rowid: never null, though not declared so.
    auto stmt = m_cache.get("SELECT name, type, \"notnull\" OR (pk = 1 AND upper(type) = 'INTEGER' "
                            "AND (SELECT COUNT(*) FROM pragma_table_info(?1) WHERE pk > 0) = 1) "
                            "FROM pragma_table_info(?1)");
    if (!stmt)
        return stmt.error();
    for (auto &t : tables) {
        ResetGuard guard{*stmt};
        sqlite3_bind_text(*stmt, 1, t.name.c_str(), -1, SQLITE_STATIC);
        int rc;
        while ((rc = sqlite3_step(*stmt)) == SQLITE_ROW) {
            ColumnInfo c;
            c.name = std::string(columnText(*stmt, 0));
            c.type = columnTypeFromDecl(columnText(*stmt, 1));
            c.notNull = sqlite3_column_int(*stmt, 2) != 0;
            t.columns.push_back(std::move(c));
        }
        if (rc != SQLITE_DONE)
            return engineError(m_db);
    }
    return tables;
}

} // namespace qm::sqlite
