// Translation cost of three representative statements: cold (the cache
// turned off, so every call lexes, parses, analyses and prints) against a
// cache hit (a lexer pass, a lookup and binding the literals). Compare the
// two rows of each statement; the ratio is what the cache saves.

#include <benchmark/benchmark.h>

#include <string>

#include "tsql.h"

namespace {

std::vector<qm::TableInfo> catalogue() {
    using CT = wire::ColumnType;
    std::vector<qm::ColumnInfo> client = {{"ID", CT::Integer}, {"UUID", CT::Integer}, {"ClientName", CT::Text},
                                          {"Province", CT::Text}, {"City", CT::Text}, {"sLevel", CT::Text},
                                          {"sType", CT::Text}, {"consultType", CT::Text}, {"Trade", CT::Text},
                                          {"NoGetMoney", CT::Money}, {"INDATE", CT::DateTime},
                                          {"LDATE", CT::DateTime}, {"NextDate", CT::Date}};
    for (int i = 1; i <= 10; ++i)
        client.push_back({"FLD" + std::to_string(i), CT::Text});
    auto vclient = client;
    vclient.push_back({"UNAME", CT::Text});
    vclient.push_back({"OrgName", CT::Text});
    vclient.push_back({"OrgID", CT::Integer});
    return {
        {"Client", false, client},
        {"vClient", true, vclient},
        {"xSRoleD", false, {{"SRoleID", CT::Integer}, {"UUID", CT::Integer}}},
        {"ClientShare", false, {{"CID", CT::Integer}, {"UUID", CT::Integer}}},
        {"UserInfo", false, {{"ID", CT::Integer}, {"UNAME", CT::Text}, {"OrgID", CT::Integer}}},
    };
}

const char *kStatements[] = {
    // the client's INSERT of a client row
    "INSERT INTO Client(UUID,ClientName,Province,City,sLevel,sType,consultType,Trade,FLD1,FLD2,FLD3,FLD4,FLD5,"
    "FLD6,FLD7,FLD8,FLD9,FLD10,INDATE,NextDate) values('12','新客户有限公司','广东','深圳','重要','潜在','电话',"
    "'IT','','','','','','','','','','',GetDate(),'2024-06-01')",
    // the group query with the visibility limit
    "SELECT TOP 500 * FROM vClient WHERE 1=1  AND (UUID=12 OR UUID IN(SELECT UUID FROM xSRoleD WHERE "
    "SRoleID=3) OR ID IN(SELECT CID FROM ClientShare WHERE UUID=12)) AND  DATEDIFF(WEEK,LDATE,GetDate())=0 "
    "Order By ID DESC",
    // a small lookup
    "SELECT TOP 1 ID FROM UserInfo WHERE UNAME='李四'",
};

void translate(benchmark::State &state, std::size_t capacity) {
    qm::TsqlOptions options;
    options.cacheCapacity = capacity;
    auto translator = qm::makeTsqlTranslator(catalogue(), qm::Dialect::SQLite, options);
    const char *text = kStatements[state.range(0)];
    if (!translator->translate(text).ok())
        state.SkipWithError("statement does not translate");
    for (auto _ : state) {
        auto batch = translator->translate(text);
        benchmark::DoNotOptimize(batch);
    }
}

void BM_Cold(benchmark::State &state) { translate(state, 0); }
void BM_CacheHit(benchmark::State &state) { translate(state, 64); }

// Long constructs, translated cold: an IN list, a CASE and an OR chain of n
// items. Time per item that stays flat as n grows is a linear translator.
std::string longStatement(int kind, int n) {
    std::string sql;
    switch (kind) {
    case 0:
        sql = "SELECT ID FROM Client WHERE ID IN (";
        for (int i = 0; i < n; ++i)
            sql += (i ? "," : "") + std::to_string(i);
        return sql + ")";
    case 1:
        sql = "SELECT CASE ID";
        for (int i = 0; i < n; ++i)
            sql += " WHEN " + std::to_string(i) + " THEN 'v" + std::to_string(i) + "'";
        return sql + " END FROM Client";
    default:
        sql = "SELECT ID FROM Client WHERE ID=0";
        for (int i = 1; i < n; ++i)
            sql += " OR ID=" + std::to_string(i);
        return sql;
    }
}

void BM_Long(benchmark::State &state) {
    qm::TsqlOptions options;
    options.cacheCapacity = 0;
    options.limits.maxTextBytes = 8 << 20;
    auto translator = qm::makeTsqlTranslator(catalogue(), qm::Dialect::SQLite, options);
    const std::string text = longStatement(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (auto r = translator->translate(text); !r.ok())
        state.SkipWithError(r.error().message.c_str());
    for (auto _ : state) {
        auto batch = translator->translate(text);
        benchmark::DoNotOptimize(batch);
    }
    state.counters["us/item"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * state.range(1) / 1e6,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Up to the limits the translator takes: 65,535 values, 1,000 CASE branches,
// 64 terms of one chain.
BENCHMARK(BM_Long)
    ->Args({0, 6000})
    ->Args({0, 60000})
    ->Args({1, 100})
    ->Args({1, 1000})
    ->Args({2, 16})
    ->Args({2, 64})
    ->ArgNames({"kind", "items"})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_Cold)->DenseRange(0, 2)->ArgName("statement");
BENCHMARK(BM_CacheHit)->DenseRange(0, 2)->ArgName("statement");

} // namespace

BENCHMARK_MAIN();
