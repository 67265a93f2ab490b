// The tsql_* functions called directly, for the values a literal cannot
// reach: stored columns of every storage class, NULLs, bad stored text.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "sqlite_functions.h"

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
                      FnCase{"SELECT tsql_int('9223372036854775807')", "9223372036854775807"},
                      FnCase{"SELECT tsql_int('9223372036854775808')", "ERROR"},
                      FnCase{"SELECT tsql_num('12.50')", "12.5"}, FnCase{"SELECT tsql_num('1x')", "ERROR"},
                      FnCase{"SELECT tsql_bit('true')", "1"}, FnCase{"SELECT tsql_datetime('2024-1-5')",
                                                                       "2024-01-05 00:00:00"},
                      FnCase{"SELECT tsql_datetime('20240105 07:08')", "2024-01-05 07:08:00"},
                      FnCase{"SELECT tsql_datetime('2024-01-05T07:08:09.123')", "2024-01-05 07:08:09"},
                      FnCase{"SELECT tsql_date('2024-13-01')", "ERROR"},
                      FnCase{"SELECT tsql_datetime('12:30')", "1900-01-01 12:30:00"},
                      FnCase{"SELECT tsql_datetime('24:30')", "ERROR"},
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

// ---- tsql_like: SQL Server's LIKE, with the pattern compiled once per statement ----

// A prepared statement on its own connection; text parameters, nullptr binds NULL.
class LikeQuery {
public:
    explicit LikeQuery(const char *sql, const char *setup = "") {
        sqlite3_open(":memory:", &m_db);
        registerSqliteFunctions(m_db);
        sqlite3_exec(m_db, setup, nullptr, nullptr, nullptr);
        if (sqlite3_prepare_v2(m_db, sql, -1, &m_st, nullptr) != SQLITE_OK)
            ADD_FAILURE() << sqlite3_errmsg(m_db) << " in " << sql;
    }
    ~LikeQuery() {
        sqlite3_finalize(m_st);
        sqlite3_close(m_db);
    }
    LikeQuery(const LikeQuery &) = delete;
    LikeQuery &operator=(const LikeQuery &) = delete;

    sqlite3 *db() const { return m_db; }

    // The first column of every row, "NULL" for NULL; "ERROR" when the statement fails.
    std::vector<std::string> run(std::initializer_list<const char *> params) {
        std::vector<std::string> out;
        if (!m_st)
            return {"ERROR"};
        int i = 1;
        for (const char *p : params) {
            if (p)
                sqlite3_bind_text(m_st, i++, p, -1, SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(m_st, i++);
        }
        int rc;
        while ((rc = sqlite3_step(m_st)) == SQLITE_ROW) {
            const unsigned char *t = sqlite3_column_text(m_st, 0);
            out.emplace_back(t ? reinterpret_cast<const char *>(t) : "NULL");
        }
        if (rc != SQLITE_DONE)
            out.emplace_back("ERROR");
        sqlite3_reset(m_st);
        return out;
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_st = nullptr;
};

struct LikeCase {
    const char *pattern; // nullptr: NULL
    const char *value;   // nullptr: NULL
    const char *expected;
};

void PrintTo(const LikeCase &c, std::ostream *os) {
    *os << (c.pattern ? c.pattern : "NULL") << " ~ " << (c.value ? c.value : "NULL");
}

class TsqlLikeTest : public ::testing::TestWithParam<LikeCase> {};

TEST_P(TsqlLikeTest, Answers) {
    const LikeCase &c = GetParam();
    LikeQuery q("SELECT tsql_like(?1, ?2)");
    EXPECT_EQ(q.run({c.pattern, c.value}), std::vector<std::string>{c.expected})
        << "pattern '" << (c.pattern ? c.pattern : "NULL") << "' value '"
        << (c.value ? c.value : "NULL") << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Literals, TsqlLikeTest,
    ::testing::Values(
        // '%literal%', 'literal%', '%literal' and a bare literal, on Chinese and mixed-case Latin
        LikeCase{"%三%", "张三丰", "1"}, LikeCase{"%三丰", "张三丰", "1"},
        LikeCase{"张三%", "张三丰", "1"}, LikeCase{"张三丰", "张三丰", "1"},
        LikeCase{"%三", "张三丰", "0"}, LikeCase{"三%", "张三丰", "0"},
        LikeCase{"%AcMe%", "the acme co", "1"}, LikeCase{"%acme%", "ACME Ltd", "1"},
        LikeCase{"acme%", "AcMe", "1"}, LikeCase{"%ME", "acme", "1"}, LikeCase{"ACME", "acme", "1"},
        LikeCase{"%acmf%", "ACME", "0"}, LikeCase{"%1380%", "13800138000", "1"},
        LikeCase{"%a1b%", "xA1By", "1"}, LikeCase{"%a%", "张三", "0"},
        // a pattern longer than the value
        LikeCase{"abcd%", "abc", "0"}, LikeCase{"%abcd%", "abc", "0"},
        LikeCase{"%abcd", "bcd", "0"}, LikeCase{"abc", "ab", "0"}, LikeCase{"a_c", "ac", "0"},
        // trailing blanks of the value count, those of the pattern too
        LikeCase{"ab%", "ab ", "1"}, LikeCase{"ab", "ab ", "0"}, LikeCase{"ab ", "ab", "0"},
        LikeCase{"%b", "ab ", "0"},
        // empty pattern, empty value, lone '%'
        LikeCase{"", "", "1"}, LikeCase{"", "a", "0"}, LikeCase{"%", "", "1"},
        LikeCase{"%%", "x", "1"}, LikeCase{"%a%", "", "0"}, LikeCase{"a%", "", "0"},
        // NULL on either side
        LikeCase{nullptr, "a", "NULL"}, LikeCase{"%", nullptr, "NULL"}));

INSTANTIATE_TEST_SUITE_P(
    Wildcards, TsqlLikeTest,
    ::testing::Values(
        // '_' is one character, however many bytes it takes; '_' next to '%'
        LikeCase{"张_", "张三", "1"}, LikeCase{"张_", "张三丰", "0"}, LikeCase{"__", "张三", "1"},
        LikeCase{"%_", "", "0"}, LikeCase{"%_", "a", "1"}, LikeCase{"_%", "张", "1"},
        LikeCase{"%a_%", "xa", "0"}, LikeCase{"%a_%", "xab", "1"}, LikeCase{"_%_", "a", "0"},
        LikeCase{"_%_", "ab", "1"}, LikeCase{"%_三%", "三", "0"}, LikeCase{"%_三%", "张三", "1"},
        // backtracking to the last '%'
        LikeCase{"%三%三", "三x三y三", "1"}, LikeCase{"%ab%ab", "abab", "1"},
        LikeCase{"%aab", "aaab", "1"}, LikeCase{"%a%b%c", "cba", "0"},
        // sets, ranges, negation; '%' and '_' inside a set are literal
        LikeCase{"[a-c]%", "Bob", "1"}, LikeCase{"[^a-c]%", "Bob", "0"},
        LikeCase{"[A-C]_", "b1", "1"}, LikeCase{"%[%]%", "50%", "1"}, LikeCase{"%[_]%", "a_b", "1"},
        LikeCase{"%[_]%", "ab", "0"}, LikeCase{"[]]", "]", "1"}, LikeCase{"[张李]三", "李三", "1"},
        LikeCase{"[张李]三", "王三", "0"}, LikeCase{"%[^0-9]%", "123", "0"},
        LikeCase{"%[^0-9]%", "12a", "1"},
        // an unclosed '[' matches nothing
        LikeCase{"[abc", "a", "0"}, LikeCase{"%[", "[", "0"}, LikeCase{"a[b", "a[b", "0"}));

// Stored text need not be well-formed UTF-8 (SQLite keeps the bytes it is given). A stray
// byte is one character of its own: it never swallows the character after it, and a
// well-formed literal never matches the inside of another character.
INSTANTIATE_TEST_SUITE_P(
    StrayBytes, TsqlLikeTest,
    ::testing::Values(LikeCase{"%z%", "\xE4z", "1"}, LikeCase{"_z", "\xE4z", "1"},
                      LikeCase{"_", "\xE4\xB8", "0"}, LikeCase{"__", "\xE4\xB8", "1"},
                      LikeCase{"%\xB8%", "\xE4\xB8\xAD", "0"}, LikeCase{"%\xB8%", "a\xB8", "1"},
                      LikeCase{"%中%", "\xE4\xE4\xB8\xAD", "1"}, LikeCase{"中%", "\xE4\xB8", "0"},
                      LikeCase{"%\xC0\xAF%", "\xC0\xAF", "1"}));

// The compiled pattern belongs to one pattern text: binding another pattern to the same
// statement, or a pattern that changes from row to row, never reuses a stale one.
TEST(TsqlLike, PatternChangesBetweenRunsAndRows) {
    LikeQuery bound("SELECT group_concat(v, '|') FROM (SELECT v FROM vals WHERE tsql_like(?1, v) "
                    "ORDER BY rowid)",
                    "CREATE TABLE vals(v TEXT);"
                    "INSERT INTO vals VALUES('Acme'),('acme corp'),('ACM'),('张三'),('三张');");
    const std::pair<const char *, const char *> runs[] = {
        {"acme%", "Acme|acme corp"},
        {"%三", "张三"},
        {"[a]%", "Acme|acme corp|ACM"},
        {"_", "NULL"},
        {"__", "张三|三张"},
        {"%", "Acme|acme corp|ACM|张三|三张"},
    };
    for (auto [pattern, expected] : runs)
        EXPECT_EQ(bound.run({pattern}), std::vector<std::string>{expected}) << pattern;

    LikeQuery perRow(
        "SELECT group_concat(v, '|') FROM (SELECT v FROM pairs WHERE tsql_like(p, v) ORDER BY "
        "rowid)",
        "CREATE TABLE pairs(p TEXT, v TEXT);"
        "INSERT INTO pairs VALUES('a%','a1'),('b%','a2'),('%3','a3'),('[','['),('_4','x4');");
    EXPECT_EQ(perRow.run({}), std::vector<std::string>{"a1|a3|x4"});
}

// Random patterns against oracles SQLite already has: its built-in LIKE (the same rules
// without sets) over mixed-case and Chinese text, and GLOB (the same sets, case-sensitive) over
// lower-case text. Every shape of pattern the matcher treats specially turns up here.
std::string randomText(std::mt19937 &rng, const std::vector<const char *> &pieces, int maxPieces) {
    std::string s;
    for (int n = static_cast<int>(rng() % (maxPieces + 1)); n > 0; --n)
        s += pieces[rng() % pieces.size()];
    return s;
}

std::string globOf(const std::string &like) {
    std::string g;
    for (char c : like)
        g += c == '%' ? '*' : c == '_' ? '?' : c;
    return g;
}

TEST(TsqlLike, AgreesWithSqliteLikeAndGlob) {
    const char *setup = "CREATE TABLE mixed(v TEXT); CREATE TABLE lower(v TEXT);";
    LikeQuery like("SELECT v FROM mixed WHERE tsql_like(?1, v) IS NOT (v LIKE ?1)", setup);
    LikeQuery glob("SELECT v FROM lower WHERE tsql_like(?1, v) IS NOT (v GLOB ?2)", setup);
    std::mt19937 rng(20240611);
    const std::vector<const char *> mixedText = {"a", "A", "b", "B", "张", "三", " ", "["};
    const std::vector<const char *> lowerText = {"a", "b", "c", "张", "三", "]"};
    for (const LikeQuery *q : {&like, &glob}) {
        sqlite3_stmt *ins = nullptr;
        const bool mixed = q == &like;
        sqlite3_prepare_v2(q->db(),
                           mixed ? "INSERT INTO mixed VALUES(?)" : "INSERT INTO lower VALUES(?)",
                           -1, &ins, nullptr);
        for (int i = 0; i < 300; ++i) {
            std::string v = randomText(rng, mixed ? mixedText : lowerText, 7);
            sqlite3_bind_text(ins, 1, v.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
    }
    const std::vector<const char *> likePattern = {"a", "A", "b", "张", "三", " ", "%", "%", "_"};
    // No reversed range: GLOB takes its first end as a member, LIKE matches nothing with it.
    const std::vector<const char *> globPattern = {
        "a", "b", "张", "%", "%", "_", "[ab]", "[^a]", "[a-b]", "[张三]", "[]a]", "[^张]"};
    for (int i = 0; i < 400; ++i) {
        std::string p = randomText(rng, likePattern, 6);
        EXPECT_EQ(like.run({p.c_str()}), std::vector<std::string>{}) << "LIKE '" << p << "'";
        std::string g = randomText(rng, globPattern, 5);
        EXPECT_EQ(glob.run({g.c_str(), globOf(g).c_str()}), std::vector<std::string>{})
            << "LIKE '" << g << "'";
    }
}

} // namespace
} // namespace qm::tsql::testing
