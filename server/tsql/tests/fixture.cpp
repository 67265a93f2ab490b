/*
 * Builds the translator tests' database on one engine: an in-memory SQLite connection with the
 * tsql functions, or a scratch PostgreSQL database. It creates the model's tables and the fixture
 * rows in one transaction, then builds two translators over the catalogue the engine describes,
 * one with rewrites and one without. run translates a batch and executes its statements in one
 * transaction through the Connection; value and rawValue read single cells, and show renders a
 * Value as text for comparisons. Engine owns the backend objects, and m_connection points into it.
 */
#include "fixture.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "backends/postgres/pg_connection.h"
#include "backends/sqlite/sqlite_connection.h"
#include "pg_test_support.h"
#include "schema/catalogue_facts.h"
#include "schema/ddl.h"
#include "schema/model.h"
#include "schema/sql_text.h"
#include "sqlite_functions.h"

namespace qm::tsql::testing {

namespace {

// In the model's spelling; each statement ends with ";\n".
const char *kFixtureRows = R"sql(
INSERT INTO xOrg(ID, OrgName) VALUES (1, '销售一部'), (2, 'Sales Two');
INSERT INTO xRole(ID, RoleName) VALUES (1, '经理'), (5, '业务员');
INSERT INTO xSRole(ID, SRoleName) VALUES (1, '华北');
INSERT INTO xFunc(ID, FunName, Caption) VALUES (1, 'f1', ''), (2, 'f2', ''), (3, 'f3', ''), (4, 'f4', ''),
  (5, 'f5', ''), (6, 'f6', ''), (7, 'f7', ''), (8, 'f8', ''), (9, 'f9', ''), (10, 'f10', ''), (11, 'f11', ''),
  (12, 'f12', ''), (13, 'f13', ''), (14, 'f14', ''), (15, 'f15', ''), (16, 'f16', ''), (17, 'f17', '');
INSERT INTO UserInfo(ID, ULOGIN, UNAME, OrgID, IsAdmin) VALUES (1, 'admin', '管理员', 1, 1), (2, 'li', '李四', 0, 0),
  (3, 'wang', 'Wang', 2, 0);
INSERT INTO Client(ID, UUID, ClientName, Province, NoGetMoney, INDATE, LDATE, NextDate) VALUES
  (1, 1, '甲公司', '广东', 10.5, '2024-01-06 09:00:00', '2024-01-06 23:59:00', '2024-01-07'),
  (2, 2, 'Acme', NULL, 0, '2024-01-07 00:00:00', NULL, NULL),
  (42, 3, 'Beta', 'Hebei', 3, '2024-02-01 12:00:00', '2024-02-01 00:00:00', '2024-02-01');
INSERT INTO ClientLink(ID, CID, SNAME, Phone) VALUES (1, 1, '张三', '13800000000'), (2, 42, 'Bob', '139');
INSERT INTO xSetting(SN, SV, IV) VALUES ('WSULOGIN', 'acc', 0), ('WSPASS', 'pw', 0), ('MAXREC', '', 500);
)sql";

// Unwraps a Result, or throws a runtime_error naming the fixture step that failed.
template <class T>
T orThrow(Result<T> r, const std::string &what) {
    if (!r)
        throw std::runtime_error("fixture: " + what + ": " + r.error().message);
    return std::move(*r);
}

void orThrow(const Result<void> &r, const std::string &what) {
    if (!r)
        throw std::runtime_error("fixture: " + what + ": " + r.error().message);
}

} // namespace

// Only the objects of the chosen dialect are set. Members are destroyed in reverse order, so the
// PostgreSQL connection closes before its scratch database goes.
struct Fixture::Engine {
    std::unique_ptr<sqlite::SqliteConnection> sqlite;
    std::unique_ptr<postgres::testing::ScratchDatabase> scratch;
    std::unique_ptr<postgres::PostgresConnection> postgres;
};

Fixture::Fixture(Dialect dialect) : m_dialect(dialect), m_engine(std::make_unique<Engine>()) {
    if (dialect == Dialect::SQLite) {
        // ":memory:" gives every Fixture a fresh, empty database.
        m_engine->sqlite = orThrow(sqlite::SqliteConnection::open(":memory:", {}), "open");
        // The functions must be on the connection before any translated statement calls a tsql_*
        // function or sorts with its collation.
        registerSqliteFunctions(m_engine->sqlite->handle());
        m_connection = m_engine->sqlite.get();
    } else {
        m_engine->scratch = std::make_unique<postgres::testing::ScratchDatabase>();
        if (!m_engine->scratch->ok())
            throw std::runtime_error("no PostgreSQL test cluster");
        auto params = orThrow(postgres::parseUrl(m_engine->scratch->url()), "url");
        m_engine->postgres = orThrow(postgres::PostgresConnection::open(params, {}), "connect");
        m_connection = m_engine->postgres.get();
    }
    orThrow(m_connection->begin(), "begin");
    // A failing DDL statement is reported with its first 80 characters.
    for (const auto &sql : orThrow(schema::renderDdl(schema::crmModel(), dialect), "DDL"))
        orThrow(m_connection->execute(schema::statement(dialect, sql), nullptr), sql.substr(0, 80));
    std::string_view rows = kFixtureRows;
    // Runs the text before each ";\n"; statements spanning several lines stay whole because only
    // ";\n" splits them. The first statement keeps the raw string's leading newline.
    for (std::size_t at = 0, end; (end = rows.find(";\n", at)) != std::string_view::npos; at = end + 2)
        exec(std::string(rows.substr(at, end - at)));
    // Explicit ids do not advance PostgreSQL's serial sequences, so each sequence is moved past
    // the highest id.
    if (dialect == Dialect::PostgreSQL) {
        // The rows carry their ids; new rows continue after them, as in SQLite.
        for (const auto &t : describe()) {
            const bool keyed = std::any_of(t.columns.begin(), t.columns.end(),
                                           [](const ColumnInfo &c) { return c.name == "ID"; });
            if (t.isView || !keyed)
                continue;
            const std::string q = "\"" + t.name + "\"";
            // setval(..., max+1, false) makes the next nextval return max+1 (Client: 42 gives 43);
            // coalesce makes it 1 on an empty table.
            orThrow(m_connection->execute(
                        Statement{"SELECT setval(pg_get_serial_sequence('" + q +
                                      "', 'ID'), coalesce(max(\"ID\"), 0) + 1, false) FROM " + q,
                                  {},
                                  {}},
                        nullptr),
                    "setval " + t.name);
        }
    }
    orThrow(m_connection->commit(), "commit");
    // As qmserver reads it: the engine's catalogue with the model's facts.
    m_translator = makeTsqlTranslator(schema::withModelFacts(describe(), true), dialect);
    TsqlOptions plain;
    plain.output.rewrites = false;
    m_plain = makeTsqlTranslator(schema::withModelFacts(describe(), true), dialect, plain);
}

Fixture::~Fixture() = default;

std::vector<TableInfo> Fixture::describe() { return orThrow(m_connection->describe(), "describe"); }

void Fixture::exec(const std::string &sql) {
    orThrow(m_connection->execute(schema::statement(m_dialect, sql), nullptr), sql.substr(0, 80));
}

Fixture::Outcome Fixture::run(std::string_view tsql, bool rewrites) {
    return run(tsql, rewrites, RowScope{});
}

Fixture::Outcome Fixture::run(std::string_view tsql, const RowScope &scope) { return run(tsql, true, scope); }

Fixture::Outcome Fixture::run(std::string_view tsql, bool rewrites, const RowScope &scope) {
    Outcome out;
    // A translation error returns before any transaction begins, and out.batch stays empty.
    auto batch = translator(rewrites).translate(tsql, scope);
    if (!batch) {
        out.error = batch.error().message;
        return out;
    }
    out.batch = *batch;
    if (auto b = m_connection->begin(); !b) {
        out.error = b.error().message;
        return out;
    }
    // Items that are not a Statement are skipped.
    for (const auto &item : batch->items) {
        const auto *st = std::get_if<Statement>(&item);
        if (!st)
            continue;
        wire::PacketWriter packet;
        auto n = m_connection->execute(*st, &packet);
        if (!n) {
            (void)m_connection->rollback();
            out.error = n.error().message + " in: " + st->sql;
            return out;
        }
        // A statement that returns columns replaces the rows and sets changes to 0; one without
        // columns keeps earlier rows and records its count.
        if (!packet.columns().empty()) {
            out.rows = postgres::testing::readPacket(packet.finish()).rows;
            out.changes = 0;
        } else {
            out.changes = *n;
        }
    }
    if (auto c = m_connection->commit(); !c)
        out.error = c.error().message;
    return out;
}

Value Fixture::value(std::string_view tsql) {
    Outcome o = run(tsql);
    if (!o.error.empty())
        throw std::runtime_error(o.error);
    // Null when the query gave no row or no column.
    return o.rows.empty() || o.rows[0].empty() ? Value{wire::Null{}} : o.rows[0][0];
}

std::string Fixture::rawValue(const char *sql) {
    std::string out = "no row";
    if (m_dialect == Dialect::PostgreSQL) {
        // Goes straight to libpq or sqlite3, bypassing the Connection and the translator.
        PGresult *r = PQexec(m_engine->postgres->handle(), sql);
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            out = std::string("error: ") + PQresultErrorMessage(r);
        else if (PQntuples(r) > 0)
            out = PQgetisnull(r, 0, 0) ? "NULL" : PQgetvalue(r, 0, 0);
        PQclear(r);
        return out;
    }
    sqlite3 *db = m_engine->sqlite->handle();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return std::string("error: ") + sqlite3_errmsg(db);
    // Only the first column of the first row is read; "no row" stays when there is none.
    if (sqlite3_step(st) == SQLITE_ROW)
        out = sqlite3_column_type(st, 0) == SQLITE_NULL
                  ? "NULL"
                  : reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return out;
}

// Integers in decimal, doubles with %g (six significant digits: 10.5 gives "10.5", 1234567.0 gives
// "1.23457e+06"), bytes as "0x" and lower-case hex.
std::string show(const Value &v) {
    if (std::holds_alternative<wire::Null>(v))
        return "NULL";
    if (auto *i = std::get_if<std::int64_t>(&v))
        return std::to_string(*i);
    if (auto *d = std::get_if<double>(&v)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", *d);
        return buf;
    }
    if (auto *s = std::get_if<std::string>(&v))
        return *s;
    if (auto *b = std::get_if<wire::Bytes>(&v)) {
        std::string hex;
        char buf[3];
        for (auto x : *b) {
            // Two hex digits per byte, plus the terminator.
            std::snprintf(buf, sizeof buf, "%02x", x);
            hex += buf;
        }
        return "0x" + hex;
    }
    return "?";
}

} // namespace qm::tsql::testing
