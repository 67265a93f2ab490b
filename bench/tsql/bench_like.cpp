// bench_like: the contact search's WHERE clause, nine LIKEs per row over 6,000 contacts, run
// with tsql_like and with SQLite's built-in LIKE on the same rows. The built-in LIKE is the
// floor: it does the same job without [set] wildcards, so the ratio tsql_like / LIKE is what
// SQL Server's LIKE costs us on top. After the benchmarks a table prints the ratios.
//
// Patterns: the client's search shape '%term%' with a Chinese, a mixed-case Latin and a digit
// term; a prefix; '_' inside the '%'s; a [set] (its floor is the same pattern with '_' in place
// of the set, which the built-in LIKE can run).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "../RatioReporter.h"
#include "sqlite_functions.h"

namespace {

constexpr int kRows = 6000;

const char *const kColumns[] = {"ClientName", "Phone", "HomeTel", "ClientName2", "QQ",
                                "SNAME",      "Nick",  "TEL",     "FLD11"};

struct PatternCase {
    const char *name;
    const char *tsql;    // the pattern tsql_like runs
    const char *builtin; // the pattern the floor runs
};

const PatternCase kPatterns[] = {
    {"chinese", "%华为%", "%华为%"},  {"latin", "%AcMe%", "%AcMe%"},
    {"digits", "%1380%", "%1380%"},   {"prefix", "zh%", "zh%"},
    {"underscore", "%a_c%", "%a_c%"}, {"set", "%[0-9]88%", "%_88%"},
};

// One in-memory database with the contact rows, shared by every benchmark.
class Contacts {
public:
    Contacts() {
        sqlite3_open(":memory:", &m_db);
        qm::registerSqliteFunctions(m_db);
        std::string ddl = "CREATE TABLE c(";
        for (std::size_t i = 0; i < std::size(kColumns); ++i)
            ddl += std::string(i ? ", " : "") + kColumns[i] + " TEXT COLLATE NOCASE";
        ddl += ")";
        sqlite3_exec(m_db, ddl.c_str(), nullptr, nullptr, nullptr);
        fill();
    }
    ~Contacts() { sqlite3_close(m_db); }
    Contacts(const Contacts &) = delete;
    Contacts &operator=(const Contacts &) = delete;

    sqlite3 *db() const { return m_db; }

private:
    void fill() {
        const std::vector<std::string> cities = {"北京", "上海", "深圳", "广州", "杭州", "成都"};
        const std::vector<std::string> words = {"华为", "科技", "贸易", "网络", "电子",
                                                "实业", "信息", "软件", "ACME", "Zhongde"};
        const std::vector<std::string> surnames = {"张", "王", "李", "赵", "陈", "刘", "杨"};
        const std::vector<std::string> given = {"伟", "芳", "娜", "敏", "静", "强", "磊", "军"};
        const std::vector<std::string> nicks = {"Alex", "zhang.wei", "Bob_C", "Acme Sales",
                                                "小王", "Coco",      "",      "ABC-123"};
        std::mt19937 rng(7);
        auto pick = [&](const std::vector<std::string> &v) { return v[rng() % v.size()]; };
        auto digits = [&](const char *prefix, int n) {
            std::string s = prefix;
            for (int i = 0; i < n; ++i)
                s += static_cast<char>('0' + rng() % 10);
            return s;
        };
        sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(m_db, "INSERT INTO c VALUES(?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
        for (int r = 0; r < kRows; ++r) {
            std::string company = pick(cities) + pick(words) + pick(words) + "有限公司";
            const std::string row[] = {
                company,
                digits("13", 9),
                digits("0755-", 8),
                company,
                digits("", 5 + static_cast<int>(rng() % 5)),
                pick(surnames) + pick(given),
                pick(nicks),
                digits("020-", 8),
                rng() % 3 ? std::string() : "备注 " + pick(words) + " " + digits("", 4),
            };
            for (int i = 0; i < 9; ++i)
                sqlite3_bind_text(st, i + 1, row[i].data(), static_cast<int>(row[i].size()),
                                  SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    }

    sqlite3 *m_db = nullptr;
};

const Contacts &contacts() {
    static const Contacts c;
    return c;
}

std::string searchSql(bool tsql) {
    std::string sql = "SELECT count(*) FROM c WHERE ";
    for (std::size_t i = 0; i < std::size(kColumns); ++i) {
        if (i)
            sql += " OR ";
        sql += tsql ? "tsql_like(?1, " + std::string(kColumns[i]) + ")"
                    : std::string(kColumns[i]) + " LIKE ?1";
    }
    return sql;
}

// One search per iteration: bind the pattern, step through the count, reset; the statement is
// prepared once, as the server's statement cache keeps it.
void search(benchmark::State &state, bool tsql) {
    const PatternCase &p = kPatterns[state.range(0)];
    const char *pattern = tsql ? p.tsql : p.builtin;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(contacts().db(), searchSql(tsql).c_str(), -1, &st, nullptr) !=
        SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(contacts().db()));
        return;
    }
    std::int64_t hits = 0;
    for (auto _ : state) {
        sqlite3_bind_text(st, 1, pattern, -1, SQLITE_STATIC);
        if (sqlite3_step(st) == SQLITE_ROW)
            hits = sqlite3_column_int64(st, 0);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    state.counters["hits"] = static_cast<double>(hits);
    state.SetLabel(p.name);
}

void BM_TsqlLike(benchmark::State &state) {
    search(state, true);
}
void BM_BuiltinLike(benchmark::State &state) {
    search(state, false);
}

BENCHMARK(BM_BuiltinLike)->DenseRange(0, std::size(kPatterns) - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TsqlLike)->DenseRange(0, std::size(kPatterns) - 1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    (void)contacts(); // filled before any timing
    // CPU time: other work on the machine stretches wall time unevenly.
    RatioReporter reporter(RatioReporter::Clock::Cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-12s %12s %12s %10s\n", "pattern", "LIKE ms", "tsql ms", "x floor");
    for (std::size_t i = 0; i < std::size(kPatterns); ++i) {
        const std::string arg = "/" + std::to_string(i);
        auto floor = reporter.ms.find("BM_BuiltinLike" + arg);
        auto ours = reporter.ms.find("BM_TsqlLike" + arg);
        if (floor == reporter.ms.end() || ours == reporter.ms.end() || floor->second <= 0)
            continue;
        std::printf("%-12s %12.2f %12.2f %10.2f\n", kPatterns[i].name, floor->second, ours->second,
                    ours->second / floor->second);
    }
    benchmark::Shutdown();
    return 0;
}
