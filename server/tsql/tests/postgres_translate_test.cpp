// The translate-and-run cases of the SQLite tests, unchanged, on PostgreSQL
// through the real backend, plus the corpus of the client's statements.
// Guards against what differs there: untyped parameters, text compared with
// case, LIKE without [sets], rounding casts, Monday weeks, timestamps
// compared with text, and identifiers folded to lower case.

#include <gtest/gtest.h>

#include <sstream>

#include "postgres_fixture.h"
#include "translate_cases.h"

namespace qm::tsql::testing {
namespace {

class PgScalarTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(PgScalarTest, GivesSqlServerResult) {
    PgFixture fx;
    const auto &c = GetParam();
    EXPECT_EQ(show(fx.value(std::string("SELECT ") + c.expr)), c.expected) << c.expr;
}

INSTANTIATE_TEST_SUITE_P(Dates, PgScalarTest, ::testing::ValuesIn(kDateCases));
INSTANTIATE_TEST_SUITE_P(PlusAndIsNull, PgScalarTest, ::testing::ValuesIn(kPlusCases));
INSTANTIATE_TEST_SUITE_P(Strings, PgScalarTest, ::testing::ValuesIn(kStringCases));

class PgEffectTest : public ::testing::TestWithParam<EffectCase> {};

TEST_P(PgEffectTest, StoresWhatSqlServerStores) {
    PgFixture fx;
    const auto &c = GetParam();
    auto out = fx.run(c.batch);
    ASSERT_EQ(out.error, "") << c.batch;
    EXPECT_EQ(fx.rawValue(c.pgCheck), c.expected) << c.batch;
}

INSTANTIATE_TEST_SUITE_P(Writes, PgEffectTest, ::testing::ValuesIn(kEffectCases),
                         [](const auto &info) { return std::string(info.param.name); });

class PgQueryTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(PgQueryTest, SelectsTheRightRows) {
    PgFixture fx;
    EXPECT_EQ(show(fx.value(GetParam().query)), GetParam().expected) << GetParam().query;
}

INSTANTIATE_TEST_SUITE_P(Selection, PgQueryTest, ::testing::ValuesIn(kCountCases));

class PgErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(PgErrorTest, IsRefusedAndNothingRuns) {
    PgFixture fx;
    auto out = fx.run(GetParam().text);
    EXPECT_NE(out.error.find(GetParam().message), std::string::npos)
        << GetParam().text << " -> " << out.error;
    EXPECT_EQ(show(fx.value("SELECT COUNT(*) FROM Client")), "3");
    EXPECT_EQ(show(fx.value("SELECT COUNT(*) FROM xLog")), "0");
}

INSTANTIATE_TEST_SUITE_P(Refusals, PgErrorTest, ::testing::ValuesIn(kErrorCases));

TEST(PgCorpus, EveryClientStatementRunsWithTheExpectedOutcome) {
    auto corpus = loadCorpus();
    ASSERT_GT(corpus.size(), 50u) << "corpus file not found: " << TSQL_CORPUS_FILE;
    for (const auto &c : corpus) {
        SCOPED_TRACE(c.name);
        PgFixture fx;
        auto out = fx.run(c.text);
        expectCorpusOutcome(c.expect, out, c.text);
    }
}

TEST(PgTranslate, SeventeenInsertsWithoutSeparatorsAreSeventeenStatements) {
    PgFixture fx;
    std::string batch;
    for (int id = 1; id <= 17; ++id)
        batch += "INSERT xRoleFunc(RoleID,FuncID,IsAdd,IsDel,IsUpd) Values(5," + std::to_string(id) +
                 (id == 3 || id == 4 ? ",1,0,1)" : ",1,1,1)");
    auto out = fx.run(batch);
    ASSERT_EQ(out.error, "");
    EXPECT_EQ(show(fx.value("SELECT SUM(IsDel) FROM xRoleFunc WHERE RoleID=5")), "15");
}

// Result columns keep the catalogue's spelling and the analysed types,
// whatever PostgreSQL's own types are (citext, numeric, bigint).
TEST(PgTranslate, ResultColumnsAsOnSqlite) {
    PgFixture fx;
    using CT = wire::ColumnType;
    auto r = fx.translator().translate("SELECT TOP 1 ID, clientname, NoGetMoney, INDATE, NextDate, "
                                       "ISNULL(UUID,'')+1 AS n FROM client ORDER BY ID");
    ASSERT_TRUE(r.ok()) << r.error().message;
    const auto &s = std::get<Statement>(r->items[0]);
    EXPECT_EQ(s.resultTypes, (std::vector<CT>{CT::Integer, CT::Text, CT::Money, CT::DateTime, CT::Date,
                                              CT::Integer}));
    wire::PacketWriter packet;
    ASSERT_TRUE(fx.connection().execute(s, &packet).ok());
    auto table = postgres::testing::readPacket(packet.finish());
    std::vector<std::string> names;
    for (const auto &c : table.columns)
        names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"ID", "clientname", "NoGetMoney", "INDATE", "NextDate", "n"}));
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(table.rows[0][3], Value{std::string("2024-01-06 09:00:00")});
    EXPECT_EQ(table.rows[0][4], Value{std::string("2024-01-07")});
    EXPECT_EQ(table.rows[0][5], Value{std::int64_t{2}});
}

TEST(PgTranslate, NamesThatDifferOnlyInCaseCollide) {
    PgFixture fx;
    EXPECT_NE(fx.run("INSERT INTO Client(UUID,ClientName) values('1','ACME')").error, "");
    EXPECT_NE(fx.run("INSERT INTO xOrg(OrgName) values('sales two')").error, "");
    EXPECT_EQ(fx.run("INSERT INTO xOrg(OrgName) values('Sales Three')").error, "");
}

// A cached shape is one prepared statement; every later literal is still
// converted and checked before it binds.
TEST(PgTranslate, CachedShapeStillChecksEachLiteral) {
    PgFixture fx;
    ASSERT_EQ(fx.run("INSERT xLog(UUID,MSG) VALUES('5','a')").error, "");
    EXPECT_NE(fx.run("INSERT xLog(UUID,MSG) VALUES('x5','a')").error, "");
    ASSERT_EQ(fx.run("INSERT xLog(UUID,MSG) VALUES('6','b')").error, "");
    EXPECT_EQ(show(fx.value("SELECT SUM(UUID) FROM xLog")), "11");
    // The catalogue query, the insert and the sum: one prepared statement per shape.
    EXPECT_EQ(fx.connection().preparedCount(), 3u);
}

} // namespace
} // namespace qm::tsql::testing
