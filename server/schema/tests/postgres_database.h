/*
 * PgSeeded takes a scratch database, opens a PostgreSQL connection to its URL and runs
 * schema::init on it; ok() is false when any of these steps failed, and tests assert ok() before
 * using db(). run, exec, value and count send their SQL through schema::statement with the
 * PostgreSQL dialect.
 */
#pragma once
// A database of its own on the throwaway cluster with the schema and seed
// rows of init, and small readers that take the server's own SQL (SQLite's
// ?n and the model's names, turned into PostgreSQL's by schema::statement).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backends/postgres/pg_connection.h"
#include "pg_test_support.h"
#include "schema/schema.h"
#include "schema/sql_text.h"

namespace qm::testing {

class PgSeeded {
public:
    PgSeeded() {
        // Without a scratch database, m_conn stays null and ok() answers false. No failure is
        // added here.
        if (!m_scratch.ok())
            return;
        auto params = postgres::parseUrl(m_scratch.url());
        if (!params) {
            ADD_FAILURE() << params.error().message;
            return;
        }
        auto c = postgres::PostgresConnection::open(*params, {});
        if (!c) {
            ADD_FAILURE() << c.error().message;
            return;
        }
        m_conn = std::move(*c);
        if (auto r = schema::init(*m_conn, {}); !r) {
            ADD_FAILURE() << "init: " << r.error().message;
            // Dropping the connection makes ok() false, so tests that assert ok() stop before
            // touching a half-built schema.
            m_conn.reset();
        }
    }
    bool ok() const { return m_conn != nullptr; }
    // db() dereferences m_conn, so it may only be called after ok() has answered true.
    postgres::PostgresConnection &db() { return *m_conn; }
    std::string url() const { return m_scratch.url(); }

    Result<std::int64_t> run(const std::string &sql, std::vector<Value> params = {}) {
        return m_conn->execute(schema::statement(Dialect::PostgreSQL, sql, std::move(params)), nullptr);
    }
    void exec(const std::string &sql, std::vector<Value> params = {}) {
        auto r = run(sql, std::move(params));
        ASSERT_TRUE(r.ok()) << sql << ": " << r.error().message;
    }
    Value value(const std::string &sql, std::vector<Value> params = {}) {
        auto v = m_conn->scalar(schema::statement(Dialect::PostgreSQL, sql, std::move(params)));
        if (!v) {
            ADD_FAILURE() << sql << ": " << v.error().message;
            // On failure, value answers a null, which count then turns into -1.
            return Value{wire::Null{}};
        }
        return *v;
    }
    std::int64_t count(const std::string &sql, std::vector<Value> params = {}) {
        Value v = value(sql, std::move(params));
        if (auto *i = std::get_if<std::int64_t>(&v))
            return *i;
        // A real result is cut to its integer part, so 2.9 gives 2. Any other kind of value
        // answers -1.
        if (auto *d = std::get_if<double>(&v))
            return static_cast<std::int64_t>(*d);
        return -1;
    }

private:
    postgres::testing::ScratchDatabase m_scratch;
    std::unique_ptr<postgres::PostgresConnection> m_conn;
};

} // namespace qm::testing
