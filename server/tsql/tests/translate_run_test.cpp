// Translates the client's Transact-SQL and runs it on the database the schema
// makes, checking what SQL Server would answer. Built twice, once per engine
// (see kEngine). Guards against: elapsed-time DATEDIFF, '+' guessed from
// values instead of types, ISNULL taking the replacement's type, numbers
// stored from non-numeric text, dates that compare wrongly with stored
// datetimes, case-sensitive names and comparisons, literals that change a
// statement, batches that run partly when a later statement is wrong, and on
// PostgreSQL: untyped parameters, LIKE without [sets], rounding casts, Monday
// weeks and identifiers folded to lower case.

#include <gtest/gtest.h>

#include "fixture.h"
#include "translate_cases.h"

namespace qm::tsql::testing {
namespace {

// Each case holds only an expression; the test prefixes SELECT, runs it through the fixture and
// compares the shown value with the text the case expects, printing the expression when they
// differ.
class ScalarTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ScalarTest, GivesSqlServerResult) {
    Fixture fx;
    const auto &c = GetParam();
    // show() turns the single value into text, so one expected string serves both engines.
    EXPECT_EQ(show(fx.value(std::string("SELECT ") + c.expr)), c.expected) << c.expr;
}

INSTANTIATE_TEST_SUITE_P(Dates, ScalarTest, ::testing::ValuesIn(kDateCases));

INSTANTIATE_TEST_SUITE_P(PlusAndIsNull, ScalarTest, ::testing::ValuesIn(kPlusCases));

INSTANTIATE_TEST_SUITE_P(Strings, ScalarTest, ::testing::ValuesIn(kStringCases));

class EffectTest : public ::testing::TestWithParam<EffectCase> {};

// The batch must run without error, and then a separate query reads back what it stored.
TEST_P(EffectTest, StoresWhatSqlServerStores) {
    Fixture fx;
    const auto &c = GetParam();
    auto out = fx.run(c.batch);
    ASSERT_EQ(out.error, "") << c.batch;
    // The check query is chosen per engine: check for SQLite and pgCheck otherwise. rawValue is
    // compared as a Value, so the stored type matters as well as the text.
    EXPECT_EQ(fx.rawValue(fx.dialect() == Dialect::SQLite ? c.check : c.pgCheck), c.expected) << c.batch;
}

// The test name comes from each case's name; gtest needs these names to be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Writes, EffectTest, ::testing::ValuesIn(kEffectCases),
                         [](const auto &info) { return std::string(info.param.name); });

class QueryTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(QueryTest, SelectsTheRightRows) {
    Fixture fx;
    EXPECT_EQ(show(fx.value(GetParam().query)), GetParam().expected) << GetParam().query;
}

INSTANTIATE_TEST_SUITE_P(Selection, QueryTest, ::testing::ValuesIn(kCountCases));

class ErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// A refused batch must carry the case's message somewhere in its error text, found by substring.
TEST_P(ErrorTest, IsRefusedAndNothingRuns) {
    Fixture fx;
    auto out = fx.run(GetParam().text);
    EXPECT_NE(out.error.find(GetParam().message), std::string::npos)
        << GetParam().text << " -> " << out.error;
    // Each test gets a fresh Fixture, and after the refusal Client must still hold three rows and
    // xLog none, so no statement of the batch ran before the error.
    EXPECT_EQ(show(fx.value("SELECT COUNT(*) FROM Client")), "3");
    EXPECT_EQ(show(fx.value("SELECT COUNT(*) FROM xLog")), "0");
}

INSTANTIATE_TEST_SUITE_P(Refusals, ErrorTest, ::testing::ValuesIn(kErrorCases));

// The third INSERT lacks the comma between UUID and MSG; the first two are valid, but the whole
// translation must still fail with a syntax error.
TEST(Translate, SyntaxErrorInThirdStatementGivesNoItems) {
    Fixture fx;
    auto r = fx.translator().translate(
        "INSERT xLog(UUID,MSG) VALUES(1,'a') INSERT xLog(UUID,MSG) VALUES(2,'b') INSERT xLog(UUID MSG) VALUES(3,'c')");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message.find("syntax error at"), std::string::npos);
}

// The statements are joined with nothing between them, and the translator must still split them at
// each INSERT.
TEST(Translate, SeventeenInsertsWithoutSeparatorsAreSeventeenStatements) {
    Fixture fx;
    std::string batch;
    for (int id = 1; id <= 17; ++id) {
        // Ids 3, 4, 5 and 7 get IsDel 0 and the other thirteen get 1, so SUM(IsDel) is 17 − 4 =
        // 13.
        bool flags = id == 3 || id == 4 || id == 5 || id == 7;
        batch += "INSERT xRoleFunc(RoleID,FuncID,IsAdd,IsDel,IsUpd) Values(5," + std::to_string(id) +
                 (flags ? ",1,0,1)" : ",1,1,1)");
    }
    auto out = fx.run(batch);
    ASSERT_EQ(out.error, "");
    EXPECT_EQ(out.batch.items.size(), 17u);
    EXPECT_EQ(show(fx.value("SELECT COUNT(*) FROM xRoleFunc WHERE RoleID=5")), "17");
    EXPECT_EQ(show(fx.value("SELECT SUM(IsDel) FROM xRoleFunc")), "13");
}

// Each call must translate to exactly one ProcCall with the listed name and arguments.
TEST(Translate, ProcedureCalls) {
    Fixture fx;
    struct Case {
        const char *text;
        const char *name;
        std::vector<Value> args;
    };
    // Several call forms are covered: a bare name, a lower-case name given back in the registered
    // spelling, EXEC with an N'' literal, EXECUTE with a bracketed name and a negative number, and
    // a call with no arguments. '807219' is quoted, so it stays text.
    const Case cases[] = {
        {"GetOrgTj '2000-01-01','2024-12-31'", "GetOrgTj", {std::string("2000-01-01"), std::string("2024-12-31")}},
        {"getusertj '2000-01-01','2024-12-31'", "GetUserTj", {std::string("2000-01-01"), std::string("2024-12-31")}},
        {"EXEC PP_Login N'admin', '807219'", "PP_Login", {std::string("admin"), std::string("807219")}},
        {"EXECUTE [PP_Login] 'x', -5", "PP_Login", {std::string("x"), std::int64_t{-5}}},
        {"GetOrgTj", "GetOrgTj", {}},
    };
    for (const auto &c : cases) {
        auto r = fx.translator().translate(c.text);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().message;
        ASSERT_EQ(r->items.size(), 1u);
        // get_if gives nullptr when the item is a Statement rather than a call.
        const auto *call = std::get_if<ProcCall>(&r->items[0]);
        ASSERT_NE(call, nullptr) << c.text;
        EXPECT_EQ(call->name, c.name);
        EXPECT_EQ(call->args, c.args) << c.text;
    }
}

TEST(Translate, ResultTypesForEverySelectItem) {
    Fixture fx;
    using CT = wire::ColumnType;
    struct Case {
        const char *text;
        std::vector<CT> types;
    };
    // One type is expected per select item. The ISNULL(...)+'-'+UNAME concatenation is Text,
    // SELECT * gives xSetting's three columns in order, SUM over IDs is Integer, Pwd is Bytes, and
    // a CASE whose branches are text is Text.
    const Case cases[] = {
        {"SELECT ID,ISNULL(OrgName,'')+'-'+UNAME AS UNAME FROM vUserInfo Order By OrgName,UNAME",
         {CT::Integer, CT::Text}},
        {"SELECT COUNT(*) FROM vClient WHERE 1=1 ", {CT::Integer}},
        {"SELECT * FROM xSetting ", {CT::Text, CT::Text, CT::Integer}},
        {"SELECT TOP 1 NoGetMoney, c.INDATE, NextDate, Pwd, SUM(UserInfo.ID) FROM vClient c, UserInfo GROUP BY NoGetMoney, c.INDATE, "
         "NextDate, Pwd",
         {CT::Money, CT::DateTime, CT::Date, CT::Bytes, CT::Integer}},
        {"SELECT ID,Col,Cap,CASE IsUse WHEN 0 THEN '否' ELSE '是' END AS IsUse FROM xCstFld WHERE TID=1 Order By Col",
         {CT::Integer, CT::Text, CT::Text, CT::Text}},
    };
    for (const auto &c : cases) {
        auto r = fx.translator().translate(c.text);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().message;
        EXPECT_EQ(std::get<Statement>(r->items[0]).resultTypes, c.types) << c.text;
    }
}

TEST(Translate, OrderByAliasAndColumnNames) {
    Fixture fx;
    // An extra user in org 1 gives the 销售一部 group two names to order.
    fx.exec("INSERT INTO UserInfo(ID, ULOGIN, UNAME, OrgID) VALUES (4, 'a4', 'Zed', 1)");
    auto out = fx.run("SELECT ID,ISNULL(OrgName,'')+'-'+UNAME AS UNAME FROM vUserInfo Order By OrgName,UNAME");
    ASSERT_EQ(out.error, "");
    std::string names;
    for (const auto &row : out.rows)
        names += show(row[1]) + ";";
    // Rows sort by OrgName first, with the user whose name has an empty org prefix leading, and
    // then by UNAME within each org.
    EXPECT_EQ(names, "-李四;Sales Two-Wang;销售一部-Zed;销售一部-管理员;");
}

// Literals never reach the SQL text; the same shape prints the same SQL, so
// the backend's prepared-statement cache keyed by text is reused.
TEST(Translate, LiteralsAreParametersAndShapesShareText) {
    Fixture fx;
    auto a = fx.translator().translate("SELECT * FROM Client WHERE ClientName='甲公司' AND ID=1");
    // Keywords and names are in lower case, and the literal holds an escaped quote and ';--'. It
    // must still be one statement with two parameters.
    auto b = fx.translator().translate("select * from client where clientname='x'';--' and id=77");
    auto c = fx.translator().translate("SELECT * FROM Client WHERE ClientName='甲公司' AND ID=1");
    ASSERT_TRUE(a.ok() && b.ok() && c.ok());
    const auto &sa = std::get<Statement>(a->items[0]);
    const auto &sb = std::get<Statement>(b->items[0]);
    const auto &sc = std::get<Statement>(c->items[0]);
    EXPECT_EQ(sa.sql.find("甲公司"), std::string::npos);
    EXPECT_EQ(sb.sql.find(";--"), std::string::npos);
    // The same text twice must print the same SQL, so a cache keyed by that text is reused.
    EXPECT_EQ(sa.sql, sc.sql);
    EXPECT_NE(sb.sql.find("\"Client\".\"ClientName\""), std::string::npos); // catalogue spelling
    // The doubled quote becomes a single quote in the bound string, and 77 is bound as an integer.
    EXPECT_EQ(sb.params, (std::vector<Value>{std::string("x';--"), std::int64_t{77}}));
}

TEST(Translate, CachedShapeStillChecksEachLiteral) {
    Fixture fx;
    // The first INSERT caches the shape; the second has the same shape, but 'x5' is not a number
    // for UUID, so its error must still come.
    ASSERT_EQ(fx.run("INSERT xLog(UUID,MSG) VALUES('5','a')").error, "");
    EXPECT_NE(fx.run("INSERT xLog(UUID,MSG) VALUES('x5','a')").error, "");
    ASSERT_EQ(fx.run("SELECT cast(12345 as varchar(5))").rows[0][0], Value{std::string("12345")});
    // Same tokens, other length: the length is part of the text, not a parameter.
    EXPECT_EQ(fx.run("SELECT cast(12345 as varchar(4))").rows[0][0], Value{std::string("*")});
    EXPECT_EQ(show(fx.value("SELECT HashBytes('md5','abc')")), "0x900150983cd24fb0d6963f7d28e17f72");
    // Only 'md5' is accepted here; 'sha1' must give an error.
    EXPECT_NE(fx.run("SELECT HashBytes('sha1','abc')").error, "");
}

TEST(Translate, TopLimitsRows) {
    Fixture fx;
    auto out = fx.run("SELECT  TOP 2 * FROM vClient WHERE 1=1 Order By ID DESC");
    ASSERT_EQ(out.error, "");
    ASSERT_EQ(out.rows.size(), 2u);
    // With ID DESC, the first column of the first row must be 42.
    EXPECT_EQ(out.rows[0][0], Value{std::int64_t{42}});
}

// The first two inserts differ from existing names only in case and must fail; 'Sales Three' is
// new and must succeed.
TEST(Translate, NamesThatDifferOnlyInCaseCollide) {
    Fixture fx;
    EXPECT_NE(fx.run("INSERT INTO Client(UUID,ClientName) values('1','ACME')").error, "");
    EXPECT_NE(fx.run("INSERT INTO xOrg(OrgName) values('sales two')").error, "");
    EXPECT_EQ(fx.run("INSERT INTO xOrg(OrgName) values('Sales Three')").error, "");
}

TEST(Translate, PostgreSqlGetsItsOwnParameters) {
    // The catalogue comes from a SQLite fixture, but the translator prints PostgreSQL.
    auto t = makeTsqlTranslator(Fixture(Dialect::SQLite).describe(), Dialect::PostgreSQL);
    auto r = t->translate("SELECT TOP 3 ID FROM Client WHERE ClientName='a' AND UUID='2'");
    ASSERT_TRUE(r.ok()) << r.error().message;
    const auto &s = std::get<Statement>(r->items[0]);
    EXPECT_EQ(s.sql.find('?'), std::string::npos) << s.sql;
    EXPECT_NE(s.sql.find("LIMIT $3"), std::string::npos) << s.sql;
    // The quoted '2' is bound as the integer 2, and the TOP count becomes the third parameter,
    // which LIMIT $3 refers to.
    EXPECT_EQ(s.params, (std::vector<Value>{std::string("a"), std::int64_t{2}, std::int64_t{3}}));
}

} // namespace
} // namespace qm::tsql::testing
