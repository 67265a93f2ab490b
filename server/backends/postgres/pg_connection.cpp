/*
 * Implements the PostgreSQL side of the Connection contract over libpq. Each statement's SQL text
 * is prepared once under a name cached in m_prepared, then executed with parameters converted by
 * Params; rows come either as one whole result or one at a time in single-row mode, and go into
 * the packet through resultColumns and writeRow. Every failure passes through failure(), which
 * maps the SQLSTATE to an error kind and forgets a prepared statement whose plan went stale, so
 * that execute and scalar can retry once. Names that can't be deallocated inside an aborted
 * transaction wait in a queue that begin and rollback flush, and cancel() works from another
 * thread through a cancel handle renewed on each connect.
 */
#include "pg_connection.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <variant>

#include <poll.h>

#include "pg_types.h"

namespace qm::postgres {

namespace {

// Frees each PGresult when it leaves scope, also on early returns.
struct ResultDeleter {
    void operator()(PGresult *r) const { PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

// libpq's messages end in a newline; this strips trailing newlines and spaces, and a null text
// becomes empty.
std::string trimmed(const char *text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

bool succeeded(const PGresult *r) {
    const ExecStatusType st = PQresultStatus(r);
    // PGRES_SINGLE_TUPLE counts as success, so single-row mode's row results pass too.
    return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_SINGLE_TUPLE;
}

// INSERT, UPDATE, DELETE and MERGE report the rows they touched; every other
// command (a query, DDL, SELECT INTO's count of selected rows) answers 0.
std::int64_t rowsChanged(PGresult *r) {
    // The tag looks like "UPDATE 5" or "INSERT 0 3"; PQcmdTuples then gives "5" or "3", and an
    // empty count gives 0.
    const std::string_view tag = PQcmdStatus(r);
    if (!(tag.starts_with("INSERT") || tag.starts_with("UPDATE") || tag.starts_with("DELETE") ||
          tag.starts_with("MERGE")))
        return 0;
    const char *n = PQcmdTuples(r);
    return n && *n ? std::strtoll(n, nullptr, 10) : 0;
}

// The statement's resultTypes replace the server's types only when there is exactly one per result
// column: three fields with two given types all take their type from the OID. sources keeps each
// column's OID so writeRow can decode the cell from what the server sent.
std::vector<wire::Column> resultColumns(const PGresult *r, const Statement &statement,
                                        std::vector<Oid> &sources) {
    const int n = PQnfields(r);
    const bool typesGiven = statement.resultTypes.size() == static_cast<std::size_t>(n);
    std::vector<wire::Column> columns;
    columns.reserve(n);
    sources.clear();
    for (int i = 0; i < n; ++i) {
        const Oid type = PQftype(r, i);
        sources.push_back(type);
        columns.push_back({PQfname(r, i), typesGiven ? statement.resultTypes[i]
                                                     : columnTypeFromOid(type)});
    }
    return columns;
}

void writeRow(const PGresult *r, int row, const std::vector<Oid> &sources,
              const std::vector<wire::Column> &columns, wire::PacketWriter &out) {
    for (int i = 0; i < static_cast<int>(sources.size()); ++i) {
        if (PQgetisnull(r, row, i)) {
            out.null();
            continue;
        }
        // The length comes from PQgetlength, not from the text's terminator.
        std::string_view text(PQgetvalue(r, row, i), PQgetlength(r, row, i));
        writeCell(text, sources[i], columns[i].type, out);
    }
    out.endRow();
}

} // namespace

// Parameters in libpq's form. Text goes in text format and the server infers
// the type from where the parameter stands; bytes go in binary format, since
// bytea's text input would read backslashes as escapes.
struct PostgresConnection::Params {
    // values point into storage, or into the caller's Bytes, so they stay valid only while this
    // Params and the statement's params both live.
    std::vector<std::string> storage;
    std::vector<const char *> values;
    std::vector<int> lengths;
    std::vector<int> formats;

    static Result<Params> from(const std::vector<Value> &params) {
        Params p;
        const std::size_t n = params.size();
        p.storage.resize(n);
        // A null pointer is how libpq sends SQL NULL, so Null parameters need nothing more.
        p.values.resize(n, nullptr);
        p.lengths.resize(n, 0);
        // Format 0 is text and 1 is binary; binary is set only for Bytes below.
        p.formats.resize(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            const Value &v = params[i];
            std::string &s = p.storage[i];
            if (std::holds_alternative<wire::Null>(v))
                continue;
            if (const bool *b = std::get_if<bool>(&v)) {
                s = *b ? "1" : "0"; // valid input for boolean, integer and text alike
            } else if (const std::int64_t *x = std::get_if<std::int64_t>(&v)) {
                s = std::to_string(*x);
            } else if (const double *d = std::get_if<double>(&v)) {
                // to_chars without a precision writes the shortest text that reads back to the
                // same double; 32 characters hold any double.
                char buf[32];
                auto r = std::to_chars(buf, buf + sizeof buf, *d);
                s.assign(buf, r.ptr);
            } else if (const std::string *t = std::get_if<std::string>(&v)) {
                // Text parameters travel as C strings: a NUL would silently cut
                // the value short, so it is refused instead.
                if (t->find('\0') != std::string::npos)
                    return wire::fail("parameter $" + std::to_string(i + 1) +
                                      " holds a NUL character, which text can't store");
                s = *t;
            } else {
                // Only Bytes is left: its buffer is pointed at directly, with its length, and no
                // copy is made into storage.
                const auto &bytes = std::get<wire::Bytes>(v);
                p.values[i] = reinterpret_cast<const char *>(bytes.data());
                p.lengths[i] = static_cast<int>(bytes.size());
                p.formats[i] = 1;
                continue;
            }
            p.values[i] = s.c_str();
            p.lengths[i] = static_cast<int>(s.size());
        }
        return p;
    }
};

Result<std::unique_ptr<PostgresConnection>> PostgresConnection::open(
    const ConnectParams &params, const ConnectionOptions &options) {
    // Both arrays end with nullptr, as PQconnectdbParams requires; with expand_dbname 0, a dbname
    // value is taken literally.
    std::vector<const char *> keys, values;
    for (const auto &[k, v] : params.entries) {
        keys.push_back(k.c_str());
        values.push_back(v.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn *conn = PQconnectdbParams(keys.data(), values.data(), 0);
    // PQconnectdbParams answers null only when libpq can't allocate the connection object.
    if (!conn)
        return wire::fail(std::string(kUnavailable) + "out of memory");
    if (PQstatus(conn) != CONNECTION_OK) {
        std::string message = trimmed(PQerrorMessage(conn));
        // A failed PGconn must still be freed; the message is copied out first.
        PQfinish(conn);
        return wire::fail(kUnavailable + message);
    }
    // Notices (a DROP ... IF EXISTS that found nothing) would go to stderr.
    PQsetNoticeProcessor(conn, [](void *, const char *) {}, nullptr);
    std::unique_ptr<PostgresConnection> c(new PostgresConnection(conn, options));
    // If settle fails, returning drops c, whose destructor frees the cancel handle and finishes
    // the connection.
    if (auto r = c->settle(); !r)
        return wire::fail(kUnavailable + r.error().message);
    return c;
}

PostgresConnection::PostgresConnection(PGconn *conn, const ConnectionOptions &options)
    : m_conn(conn), m_options(options), m_prepared(options.statementCacheSize, options.statementCacheBytes) {}

PostgresConnection::~PostgresConnection() {
    if (m_cancel)
        PQfreeCancel(m_cancel);
    PQfinish(m_conn);
}

Result<void> PostgresConnection::settle() {
    {
        // The handle is replaced under the same mutex that cancel() takes, so a cancel from
        // another thread uses either the old handle or the new one.
        std::lock_guard lock(m_cancelMutex);
        if (m_cancel)
            PQfreeCancel(m_cancel);
        m_cancel = PQgetCancel(m_conn);
    }
    if (m_options.statementTimeout.count() > 0) {
        // PostgreSQL reads a bare number for statement_timeout as milliseconds.
        const std::string set = "SET statement_timeout = " + std::to_string(m_options.statementTimeout.count());
        return run(set.c_str());
    }
    return {};
}

void PostgresConnection::cancel() {
    // The flag is set before the cancel request, so statements that start afterwards fail at once
    // and PQcancel stops the one running now; PQcancel's own error text is ignored.
    m_cancelled.store(true);
    std::lock_guard lock(m_cancelMutex);
    char error[256];
    if (m_cancel)
        (void)PQcancel(m_cancel, error, sizeof error);
}

namespace {
Error cancelled() {
    // Timeout is the same kind that SQLSTATE 57014, a server-side statement timeout, maps to.
    return Error{"语句已取消 (the statement was cancelled: the caller went away or the server is stopping)",
                 wire::ErrorCode::Timeout};
}
} // namespace

bool PostgresConnection::inTransaction() const {
    const PGTransactionStatusType st = PQtransactionStatus(m_conn);
    // INERROR is an aborted transaction that still needs ROLLBACK, and ACTIVE is a command still
    // running; both count as inside a transaction.
    return st == PQTRANS_INTRANS || st == PQTRANS_INERROR || st == PQTRANS_ACTIVE;
}

bool PostgresConnection::healthy() {
    if (PQstatus(m_conn) != CONNECTION_OK)
        return false;
    // A stopping server sends its FATAL and then closes: two reads see both.
    // Only what is already there is read; the check never waits.
    for (int reads = 0; reads < 4; ++reads) {
        pollfd fd{PQsocket(m_conn), POLLIN, 0};
        if (fd.fd < 0)
            return false;
        // A zero timeout makes poll answer at once; nothing waiting to be read ends the loop
        // early.
        if (poll(&fd, 1, 0) <= 0)
            break;
        // Reading the waiting input lets libpq see a FATAL message or a closed socket and mark the
        // status bad.
        if (!PQconsumeInput(m_conn))
            return false;
    }
    return PQstatus(m_conn) == CONNECTION_OK;
}

Result<void> PostgresConnection::reconnect() {
    // A reset starts a new server session with no prepared statements, so the cached and queued
    // names are dropped without being deallocated.
    m_prepared.clear();
    m_pendingDeallocations.clear();
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK)
        return wire::fail(kUnavailable + trimmed(PQerrorMessage(m_conn)));
    // The new session needs a fresh cancel handle and the statement timeout set again.
    return settle();
}

// The kind of failure by its SQLSTATE class (and a few states of class 42).
static wire::ErrorCode errorCodeOf(std::string_view state) {
    using wire::ErrorCode;
    // For example "23505" falls in class 23, giving Constraint; "42P01" gives UnknownName; an
    // empty state gives Internal.
    if (state.size() != 5)
        return ErrorCode::Internal;
    const std::string_view cls = state.substr(0, 2);
    if (cls == "22")
        return ErrorCode::Conversion;
    if (cls == "23")
        return ErrorCode::Constraint;
    // Class 40 is transaction rollback, such as a serialization failure or a deadlock, and 55P03
    // is a lock that wasn't available; both map to Busy.
    if (cls == "40" || state == "55P03")
        return ErrorCode::Busy;
    if (state == "57014")
        return ErrorCode::Timeout;
    if (state == "42601")
        return ErrorCode::Syntax;
    if (state == "42501")
        return ErrorCode::Rights;
    if (state == "42P01" || state == "42703" || state == "42883")
        return ErrorCode::UnknownName;
    return ErrorCode::Internal;
}

Error PostgresConnection::failure(const PGresult *result, const std::string &sql) {
    // A broken connection takes precedence over the result's own error and is reported as
    // unavailable.
    if (PQstatus(m_conn) != CONNECTION_OK)
        return wire::fail(kUnavailable + trimmed(PQerrorMessage(m_conn)));
    // With no result, the connection's last error message is the only text there is.
    if (!result)
        return wire::fail(trimmed(PQerrorMessage(m_conn)));
    const char *state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    // A prepared statement whose result columns changed under it (a view
    // redefined) fails until it is prepared again; forget it so the next
    // request does.
    m_stalePlan = false;
    if (state && std::string_view(state) == "0A000" && !sql.empty()) {
        if (auto name = m_prepared.erase(sql)) {
            deallocate(std::move(*name));
            m_stalePlan = true;
        }
    }
    // The primary message, or the full message if there is none, followed by any detail on a new
    // line.
    std::string message = trimmed(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
    if (message.empty())
        message = trimmed(PQresultErrorMessage(result));
    if (const char *detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL))
        message += "\n" + trimmed(detail);
    return wire::fail(std::move(message), errorCodeOf(state ? state : ""));
}

// For parameterless one-off commands; the failure gets no SQL, so no cached statement is touched.
Result<void> PostgresConnection::run(const char *sql) {
    ResultPtr r(PQexec(m_conn, sql));
    if (!r || !succeeded(r.get()))
        return failure(r.get());
    return {};
}

void PostgresConnection::deallocate(std::string name) {
    // DEALLOCATE is refused inside an aborted transaction; such names wait for
    // the next idle moment.
    if (PQtransactionStatus(m_conn) == PQTRANS_INERROR) {
        m_pendingDeallocations.push_back(std::move(name));
        return;
    }
    // Outside an aborted transaction the name is dropped at once; the result is freed without
    // being checked.
    ResultPtr r(PQexec(m_conn, ("DEALLOCATE " + name).c_str()));
}

void PostgresConnection::flushDeallocations() {
    // The queue is moved out first because deallocate can push names back onto it; clear() follows
    // because a moved-from vector is left in an unspecified state.
    auto names = std::move(m_pendingDeallocations);
    m_pendingDeallocations.clear();
    for (auto &name : names)
        deallocate(std::move(name));
}

Result<void> PostgresConnection::begin() {
    // Queued names are dropped first, while no transaction is open.
    flushDeallocations();
    auto r = run("BEGIN");
    // Only a BEGIN that failed because the connection broke gets one reconnect and retry; a
    // refusal from a working server is returned as it is.
    if (!r && PQstatus(m_conn) != CONNECTION_OK) {
        if (auto c = reconnect(); !c)
            return c;
        r = run("BEGIN");
    }
    // True only right after a successful BEGIN; execute, scalar and copyRows set it back to false.
    m_transactionUntouched = r.ok();
    return r;
}

// A stale plan fails before the statement does anything. Outside a
// transaction, or as the first statement of one, it can simply run again,
// prepared anew; later in a transaction the failure aborted earlier work and
// stands.
bool PostgresConnection::retryAfterStalePlan() {
    if (!m_stalePlan)
        return false;
    m_stalePlan = false;
    // With no transaction open, nothing else was lost, so the statement can simply run again.
    if (!inTransaction())
        return true;
    if (!m_transactionUntouched)
        return false;
    // As the first statement of a transaction, the aborted transaction is replaced by a new one,
    // and begin() marks it untouched again before the retry.
    return run("ROLLBACK") && begin();
}

Result<void> PostgresConnection::commit() {
    ResultPtr r(PQexec(m_conn, "COMMIT"));
    if (!r || !succeeded(r.get()))
        return failure(r.get());
    // COMMIT in an aborted transaction succeeds as a command but reports the tag "ROLLBACK"; that
    // is turned into a failure here.
    if (std::string_view(PQcmdStatus(r.get())) == "ROLLBACK")
        return wire::fail("the transaction was rolled back: a statement in it failed");
    return {};
}

Result<void> PostgresConnection::rollback() {
    // Outside a transaction, rollback succeeds without sending anything.
    if (!inTransaction())
        return {};
    auto r = run("ROLLBACK");
    // Queued names are flushed only after a successful ROLLBACK, when the session is idle again.
    if (r)
        flushDeallocations();
    return r;
}

Result<std::string> PostgresConnection::prepare(const std::string &sql) {
    if (const std::string *name = m_prepared.find(sql))
        return *name;
    // A text too big to keep prepared runs as the unnamed statement, which
    // the next one replaces.
    std::string name = m_prepared.keeps(sql) ? m_prepared.nextName() : std::string();
    ResultPtr r(PQprepare(m_conn, name.c_str(), sql.c_str(), 0, nullptr));
    if (!r || !succeeded(r.get()))
        return failure(r.get());
    // add answers the names evicted to stay within the cache's count and byte budget; each is
    // deallocated at once or queued.
    if (!name.empty())
        for (auto &evicted : m_prepared.add(sql, name))
            deallocate(std::move(evicted));
    return name;
}

Result<std::int64_t> PostgresConnection::stream(const std::string &name,
                                                const Statement &statement, const Params &params,
                                                wire::PacketWriter &out) {
    const int n = static_cast<int>(params.values.size());
    std::vector<Oid> sources;
    std::vector<wire::Column> columns;
    bool begun = false;
    auto beginPacket = [&](const PGresult *r) {
        columns = resultColumns(r, statement, sources);
        out.begin(columns);
        begun = true;
    };

    // The whole result is read into memory first; the packet is begun only for a row-returning
    // result, so a plain command never calls out.begin.
    if (m_options.rowMode == RowMode::WholeResult) {
        ResultPtr r(PQexecPrepared(m_conn, name.c_str(), n, params.values.data(),
                                   params.lengths.data(), params.formats.data(), 0));
        if (!r || !succeeded(r.get()))
            return failure(r.get(), statement.sql);
        if (PQresultStatus(r.get()) == PGRES_TUPLES_OK) {
            beginPacket(r.get());
            const int rows = PQntuples(r.get());
            for (int row = 0; row < rows; ++row)
                writeRow(r.get(), row, sources, columns, out);
        }
        return rowsChanged(r.get());
    }

    if (!PQsendQueryPrepared(m_conn, name.c_str(), n, params.values.data(),
                             params.lengths.data(), params.formats.data(), 0))
        return failure(nullptr);
    // Single-row mode has to be set right after the send and before the first PQgetResult; its
    // answer is not checked.
    PQsetSingleRowMode(m_conn);
    std::optional<Error> error;
    std::int64_t changed = 0;
    // Every result up to the terminating null must be read, also after an
    // error, or the session stays busy for the next statement.
    while (PGresult *raw = PQgetResult(m_conn)) {
        ResultPtr r(raw);
        switch (PQresultStatus(raw)) {
        case PGRES_SINGLE_TUPLE:
            // After an error, the remaining results are still drained but not written.
            if (!error) {
                if (!begun)
                    beginPacket(raw);
                writeRow(raw, 0, sources, columns, out);
            }
            break;
        case PGRES_TUPLES_OK: // the end of the rows; carries no row itself
            // A query that found no rows still begins the packet here, so the client gets its
            // columns.
            if (!error && !begun)
                beginPacket(raw);
            changed = rowsChanged(raw);
            break;
        case PGRES_COMMAND_OK:
            changed = rowsChanged(raw);
            break;
        default:
            // Only the first error is kept.
            if (!error)
                error = failure(raw, statement.sql);
            break;
        }
    }
    // A connection that dropped during the stream without an error result still counts as a
    // failure.
    if (!error && PQstatus(m_conn) != CONNECTION_OK)
        error = failure(nullptr);
    if (error)
        return *error;
    return changed;
}

Result<std::int64_t> PostgresConnection::execute(const Statement &statement,
                                                 wire::PacketWriter *out) {
    // A cancelled connection fails before anything reaches the server.
    if (m_cancelled.load())
        return cancelled();
    auto r = executeOnce(statement, out);
    // At most one retry, and only when retryAfterStalePlan allows it.
    if (!r && retryAfterStalePlan())
        r = executeOnce(statement, out);
    // Any attempt, whether it succeeded or failed, leaves the transaction touched, so a stale plan
    // later in it can't restart it.
    m_transactionUntouched = false;
    return r;
}

Result<std::int64_t> PostgresConnection::executeOnce(const Statement &statement,
                                                     wire::PacketWriter *out) {
    // Parameters are converted first, so a text holding a NUL is refused before anything is sent
    // to the server.
    auto params = Params::from(statement.params);
    if (!params)
        return params.error();
    auto name = prepare(statement.sql);
    if (!name)
        return name.error();
    if (out)
        return stream(*name, statement, *params, *out);
    // Without an output writer, any rows are discarded and only the changed-row count is answered.
    ResultPtr r(PQexecPrepared(m_conn, name->c_str(), static_cast<int>(params->values.size()),
                               params->values.data(), params->lengths.data(),
                               params->formats.data(), 0));
    if (!r || !succeeded(r.get()))
        return failure(r.get(), statement.sql);
    return rowsChanged(r.get());
}

Result<Value> PostgresConnection::scalar(const Statement &statement) {
    if (m_cancelled.load())
        return cancelled();
    auto r = scalarOnce(statement);
    if (!r && retryAfterStalePlan())
        r = scalarOnce(statement);
    m_transactionUntouched = false;
    return r;
}

Result<Value> PostgresConnection::scalarOnce(const Statement &statement) {
    auto params = Params::from(statement.params);
    if (!params)
        return params.error();
    auto name = prepare(statement.sql);
    if (!name)
        return name.error();
    ResultPtr r(PQexecPrepared(m_conn, name->c_str(), static_cast<int>(params->values.size()),
                               params->values.data(), params->lengths.data(),
                               params->formats.data(), 0));
    if (!r || !succeeded(r.get()))
        return failure(r.get(), statement.sql);
    // No row, no column, or a NULL first cell all answer Null.
    if (PQntuples(r.get()) == 0 || PQnfields(r.get()) == 0 || PQgetisnull(r.get(), 0, 0))
        return Value{wire::Null{}};
    const Oid type = PQftype(r.get(), 0);
    // Only the first given result type is consulted.
    const wire::ColumnType target =
        statement.resultTypes.empty() ? columnTypeFromOid(type) : statement.resultTypes[0];
    return cellValue({PQgetvalue(r.get(), 0, 0), static_cast<std::size_t>(PQgetlength(r.get(), 0, 0))},
                     type, target);
}

Result<std::vector<TableInfo>> PostgresConnection::describe() {
    // Domains are described by their base type, so a domain over integer
    // reads as Integer; citext and other extension types fall to Text.
    static const std::string sql =
        "SELECT c.relname, c.relkind IN ('v','m') AS is_view, a.attname, "
        "CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE t.oid END, a.attnotnull "
        "FROM pg_catalog.pg_class c "
        "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid "
        "JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
        "WHERE n.nspname = current_schema() AND c.relkind IN ('r','p','v','m','f') "
        "AND a.attnum > 0 AND NOT a.attisdropped "
        "ORDER BY c.relname, a.attnum";
    // The catalogue query is prepared and cached under its text, like any other statement.
    auto name = prepare(sql);
    if (!name)
        return name.error();
    ResultPtr r(PQexecPrepared(m_conn, name->c_str(), 0, nullptr, nullptr, nullptr, 0));
    if (!r || !succeeded(r.get()))
        return failure(r.get(), sql);
    std::vector<TableInfo> tables;
    const int rows = PQntuples(r.get());
    for (int row = 0; row < rows; ++row) {
        std::string table = PQgetvalue(r.get(), row, 0);
        // Relies on the ORDER BY relname: each table's rows arrive together, so a change of name
        // starts a new TableInfo.
        if (tables.empty() || tables.back().name != table) {
            TableInfo t;
            t.name = std::move(table);
            // Booleans arrive in text format as "t" or "f".
            t.isView = std::string_view(PQgetvalue(r.get(), row, 1)) == "t";
            tables.push_back(std::move(t));
        }
        ColumnInfo c;
        c.name = PQgetvalue(r.get(), row, 2);
        c.type = columnTypeFromOid(
            static_cast<Oid>(std::strtoul(PQgetvalue(r.get(), row, 3), nullptr, 10)));
        c.notNull = std::string_view(PQgetvalue(r.get(), row, 4)) == "t";
        tables.back().columns.push_back(std::move(c));
    }
    return tables;
}

namespace {

// A value in COPY's text format: \N for null, backslash escapes for the
// characters that end a field or a row, bytes as bytea's hex input.
void appendCopyField(std::string &out, const Value &v) {
    struct Visitor {
        std::string &out;
        void operator()(const wire::Null &) const { out += "\\N"; }
        void operator()(bool b) const { out += b ? "t" : "f"; }
        void operator()(std::int64_t i) const { out += std::to_string(i); }
        void operator()(double d) const {
            char buf[40];
            // Seventeen significant digits are enough for the text to read back as the same
            // double.
            std::snprintf(buf, sizeof buf, "%.17g", d);
            out += buf;
        }
        void operator()(const std::string &s) const {
            for (char c : s) {
                switch (c) {
                // A tab or newline in text would end the field or the row, so it is escaped: a tab
                // becomes the two characters backslash and t.
                case '\\': out += "\\\\"; break;
                case '\t': out += "\\t"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                default: out += c;
                }
            }
        }
        void operator()(const wire::Bytes &b) const {
            static const char *hex = "0123456789abcdef";
            // The C++ literal is two backslashes and x, which COPY unescapes to bytea's \x hex
            // prefix; the bytes 0x0a and 0xff are written as \\x0aff.
            out += "\\\\x";
            for (auto byte : b) {
                out += hex[byte >> 4];
                out += hex[byte & 15];
            }
        }
    };
    std::visit(Visitor{out}, v);
}

} // namespace

Result<void> PostgresConnection::copyRows(const std::string &table, const std::vector<std::string> &columns,
                                          const std::vector<std::vector<Value>> &rows) {
    std::string sql = "COPY \"" + table + "\" (";
    for (std::size_t i = 0; i < columns.size(); ++i)
        sql += (i ? ", \"" : "\"") + columns[i] + "\"";
    sql += ") FROM STDIN";
    // The transaction counts as touched even if the COPY fails to start.
    m_transactionUntouched = false;
    ResultPtr start(PQexec(m_conn, sql.c_str()));
    // A COPY that started answers PGRES_COPY_IN; any other status is a failure.
    if (!start || PQresultStatus(start.get()) != PGRES_COPY_IN)
        return failure(start.get(), sql);
    std::string chunk;
    bool sent = true;
    for (const auto &row : rows) {
        // Each row writes as many fields as it holds; the column list doesn't limit them.
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i)
                chunk += '\t';
            appendCopyField(chunk, row[i]);
        }
        chunk += '\n';
        // Rows are sent in chunks of about 65536 bytes (1 << 16); once a send fails, the && skips
        // every later send.
        if (chunk.size() >= 1 << 16) {
            sent = sent && PQputCopyData(m_conn, chunk.data(), static_cast<int>(chunk.size())) == 1;
            chunk.clear();
        }
    }
    if (!chunk.empty())
        sent = sent && PQputCopyData(m_conn, chunk.data(), static_cast<int>(chunk.size())) == 1;
    // A non-null error message makes the server fail the COPY, so none of the rows are kept.
    PQputCopyEnd(m_conn, sent ? nullptr : "the client could not send the rows");
    ResultPtr done(PQgetResult(m_conn));
    Result<void> outcome;
    if (!done || PQresultStatus(done.get()) != PGRES_COMMAND_OK)
        outcome = failure(done.get(), sql);
    // The copy's last result is followed by a null one.
    while (PGresult *more = PQgetResult(m_conn))
        PQclear(more);
    return outcome;
}

} // namespace qm::postgres
