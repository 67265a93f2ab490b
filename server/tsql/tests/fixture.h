#pragma once
// The translator's test fixture: a database made from the schema's own model
// (schema/model.cpp) on one engine, a few rows of the client's shape, and the
// translator over the catalogue the engine describes. Batches run through the
// engine's Connection, as the service runs them.
//
// Rows: departments 1 '销售一部', 2 'Sales Two'; roles 1, 5; search role 1;
// functions 1..17; users 1 admin '管理员' (dept 1),
// 2 li '李四' (no dept), 3 wang 'Wang' (dept 2); clients 1 '甲公司' (owner 1),
// 2 'Acme' (owner 2), 42 'Beta' (owner 3); contacts 张三 of client 1 and Bob of
// client 42; settings WSULOGIN, WSPASS, MAXREC.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backends/backend.h"
#include "tsql.h"

namespace qm::tsql::testing {

// The engine a test program runs on (its build sets TSQL_TEST_POSTGRES for PostgreSQL).
#ifdef TSQL_TEST_POSTGRES
inline constexpr Dialect kEngine = Dialect::PostgreSQL;
#else
inline constexpr Dialect kEngine = Dialect::SQLite;
#endif

class Fixture {
public:
    explicit Fixture(Dialect dialect = kEngine);
    ~Fixture();
    Fixture(const Fixture &) = delete;
    Fixture &operator=(const Fixture &) = delete;

    Dialect dialect() const { return m_dialect; }
    // `rewrites` false: the translator that prints statements as they stand
    // (tsql::EmitOptions), what the rewrites are compared with.
    Translator &translator(bool rewrites = true) { return rewrites ? *m_translator : *m_plain; }
    Connection &connection() { return *m_connection; }
    std::vector<TableInfo> describe();

    // Plain SQL written with the model's names (SQLite's spelling); throws on failure.
    void exec(const std::string &sql);

    struct Outcome {
        std::string error; // translation or execution error; empty on success
        std::vector<std::vector<Value>> rows; // rows of the last statement that gave any
        std::int64_t changes = 0;             // rows touched by the last statement
        Batch batch;
    };

    // Translates and runs a batch in one transaction, as the service does.
    Outcome run(std::string_view tsql, bool rewrites = true);
    // ... as a user of `scope` sees the rows.
    Outcome run(std::string_view tsql, const RowScope &scope);

    // The single value of a query (first column of the first row); throws on error.
    Value value(std::string_view tsql);

    // The first cell of the engine's own SQL as text ("NULL", "no row"):
    // checks what was stored without trusting the code under test.
    std::string rawValue(const char *sql);

private:
    Outcome run(std::string_view tsql, bool rewrites, const RowScope &scope);

    struct Engine; // the database behind the connection
    Dialect m_dialect;
    std::unique_ptr<Engine> m_engine;
    Connection *m_connection = nullptr;
    std::unique_ptr<Translator> m_translator;
    std::unique_ptr<Translator> m_plain;
};

std::string show(const Value &v);

} // namespace qm::tsql::testing
