// The prepared statements one connection keeps stay within their memory
// budget however many different texts arrive; a statement too big to keep
// still works until the next one is asked for.

#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "backends/sqlite/statement_cache.h"

namespace qm::sqlite {
namespace {

// SELECT tag, ?, ?... with n parameters: each costs SQLite some memory.
std::string columnsOf(int n, int tag) {
    std::string sql = "SELECT " + std::to_string(tag);
    for (int i = 0; i < n; ++i)
        sql += ",?";
    return sql;
}

TEST(SqliteStatementCache, KeepsWithinItsByteBudget) {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    {
        StatementCache cache(db, 1000, 256 << 10);
        for (int tag = 0; tag < 200; ++tag) {
            auto stmt = cache.get(columnsOf(50, tag));
            ASSERT_TRUE(stmt) << stmt.error().message;
            EXPECT_LE(cache.bytes(), std::size_t{256} << 10) << "after " << tag;
        }
        EXPECT_LT(cache.size(), 200u);
        EXPECT_GT(cache.size(), 1u);

        // Far over a quarter of the budget: handed out, not kept.
        const std::size_t before = cache.size();
        auto big = cache.get(columnsOf(1500, 1));
        ASSERT_TRUE(big) << big.error().message;
        EXPECT_EQ(cache.size(), before);
        ASSERT_EQ(sqlite3_bind_int(*big, 1, 7), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(*big), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(*big, 1), 7);
        EXPECT_TRUE(cache.get("SELECT 2"));
    }
    sqlite3_close(db);
}

} // namespace
} // namespace qm::sqlite
