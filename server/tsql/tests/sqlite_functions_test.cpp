// The tsql_* functions called directly, for the values a literal cannot
// reach: stored columns of every storage class, NULLs, bad stored text.

#include <gtest/gtest.h>

#include "fixture.h"

namespace qm::tsql::testing {
namespace {

struct FnCase {
    const char *sql;
    const char *expected; // "ERROR" when SQLite must raise
};

class SqliteFunctionTest : public ::testing::TestWithParam<FnCase> {};

TEST_P(SqliteFunctionTest, Answers) {
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    registerSqliteFunctions(db);
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, GetParam().sql, -1, &st, nullptr), SQLITE_OK) << GetParam().sql;
    int rc = sqlite3_step(st);
    std::string got;
    if (rc != SQLITE_ROW)
        got = "ERROR";
    else if (sqlite3_column_type(st, 0) == SQLITE_NULL)
        got = "NULL";
    else
        got = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_EQ(got, GetParam().expected) << GetParam().sql;
}

INSTANTIATE_TEST_SUITE_P(
    Conversions, SqliteFunctionTest,
    ::testing::Values(FnCase{"SELECT tsql_int(' 12 ')", "12"}, FnCase{"SELECT tsql_int('')", "0"},
                      FnCase{"SELECT tsql_int('abc')", "ERROR"}, FnCase{"SELECT tsql_int('12.5')", "ERROR"},
                      FnCase{"SELECT tsql_int(12.9)", "12"}, FnCase{"SELECT tsql_int(NULL)", "NULL"},
                      FnCase{"SELECT tsql_num('12.50')", "12.5"}, FnCase{"SELECT tsql_num('1x')", "ERROR"},
                      FnCase{"SELECT tsql_bit('true')", "1"}, FnCase{"SELECT tsql_datetime('2024-1-5')",
                                                                       "2024-01-05 00:00:00"},
                      FnCase{"SELECT tsql_datetime('20240105 07:08')", "2024-01-05 07:08:00"},
                      FnCase{"SELECT tsql_datetime('2024-01-05T07:08:09.123')", "2024-01-05 07:08:09"},
                      FnCase{"SELECT tsql_date('2024-13-01')", "ERROR"},
                      FnCase{"SELECT tsql_date('')", "1900-01-01"},
                      FnCase{"SELECT tsql_varchar(12.5, 10, 'money', 0, 0)", "12.50"},
                      FnCase{"SELECT tsql_varchar(123456.5, 5, 'money', 0, 0)", "ERROR"},
                      FnCase{"SELECT tsql_varchar('2024-01-05 10:00:00', 8, 'datetime', 0, 108)", "10:00:00"},
                      FnCase{"SELECT tsql_datediff('DAY', '2024-01-01', 'garbage')", "ERROR"},
                      FnCase{"SELECT tsql_datediff('DAY', 0, '1900-01-03')", "2"},
                      FnCase{"SELECT tsql_dateadd('MONTH', 1, '2024-01-31', 'date')", "2024-02-29"},
                      FnCase{"SELECT tsql_dateadd('YEAR', 9000, '2024-01-31', 'date')", "ERROR"},
                      FnCase{"SELECT tsql_right('abc', 5)", "abc"},
                      FnCase{"SELECT tsql_substring('abc', 2, -1)", "ERROR"},
                      FnCase{"SELECT tsql_round(1234, -2)", "1200"},
                      FnCase{"SELECT hex(tsql_md5('abc', 'gbk'))", "900150983CD24FB0D6963F7D28E17F72"},
                      FnCase{"SELECT length(tsql_getdate())", "19"}));

} // namespace
} // namespace qm::tsql::testing
