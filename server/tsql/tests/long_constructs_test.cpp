// Long IN lists, CASE expressions and operator chains: translated and run
// when within the limits, refused as "too many items" beyond them, never a
// crash or a long stall. Built once per engine (see kEngine).

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"

namespace qm::tsql::testing {
namespace {

std::string inList(int n) {
    std::string sql = "SELECT COUNT(*) FROM Client WHERE ID IN (";
    for (int i = 0; i < n; ++i)
        sql += (i ? ",42" : "1");
    return sql + ")";
}

std::string caseOf(int n) {
    std::string sql = "SELECT CASE ID";
    for (int i = 0; i < n; ++i)
        sql += " WHEN " + std::to_string(i + 100) + " THEN 'x'";
    return sql + " WHEN 42 THEN 'hit' END FROM Client WHERE ID=42";
}

std::string chainOf(const char *op, int n) {
    std::string sql = "SELECT COUNT(*) FROM Client WHERE ID=1";
    for (int i = 1; i < n; ++i)
        sql += std::string(" ") + op + " ID=" + std::to_string(i == n - 1 ? 42 : 1000 + i);
    return sql;
}

std::string sumOf(int n) {
    std::string sql = "SELECT 0";
    for (int i = 1; i < n; ++i)
        sql += "+1";
    return sql;
}

TEST(LongConstructs, RunWithinTheLimitsAndAreRefusedBeyond) {
    struct Case {
        const char *what;
        std::string sql;
        const char *result; // null: refused as too many items
    };
    const std::vector<Case> cases = {
        {"IN list of 60,000 items", inList(60000), "2"},
        {"IN list of 150,000 items", inList(150000), nullptr},
        {"CASE of 1,000 branches", caseOf(999), "hit"},
        {"CASE of 20,000 branches", caseOf(20000), nullptr},
        {"OR chain of 300 terms", chainOf("OR", 300), "2"},
        {"OR chain of 10,000 terms", chainOf("OR", 10000), nullptr},
        {"AND chain of 301 terms", chainOf("AND", 301), nullptr},
        {"sum of 64 terms", sumOf(64), "63"},
        {"sum of 65 terms", sumOf(65), nullptr},
        {"sum of 5,000 terms", sumOf(5000), nullptr},
    };
    Fixture fx;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto out = fx.run(c.sql);
        if (!c.result) {
            EXPECT_NE(out.error.find("too many items"), std::string::npos) << out.error;
            continue;
        }
        ASSERT_EQ(out.error, "");
        ASSERT_EQ(out.rows.size(), 1u);
        EXPECT_EQ(show(out.rows[0][0]), c.result);
    }
}

} // namespace
} // namespace qm::tsql::testing
