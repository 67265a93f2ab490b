// Translates the client's Transact-SQL and runs it on SQLite with the
// translator's functions, checking what SQL Server would answer. Guards
// against: elapsed-time DATEDIFF, '+' guessed from values instead of types,
// ISNULL taking the replacement's type, numbers stored from non-numeric
// text, dates that compare wrongly with stored datetimes, case-sensitive
// names and comparisons, literals that change a statement, and batches that
// run partly when a later statement is wrong.

#include <gtest/gtest.h>

#include "fixture.h"

namespace qm::tsql::testing {
namespace {

struct ValueCase {
    const char *expr;
    const char *expected;
};

class ScalarTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ScalarTest, GivesSqlServerResult) {
    Fixture fx;
    const auto &c = GetParam();
    EXPECT_EQ(show(fx.value(std::string("SELECT ") + c.expr)), c.expected) << c.expr;
}

INSTANTIATE_TEST_SUITE_P(
    Dates, ScalarTest,
    ::testing::Values(
        ValueCase{"DATEDIFF(WEEK,'2024-01-06','2024-01-07')", "1"}, // Saturday -> Sunday
        ValueCase{"DATEDIFF(WEEK,'2024-01-07','2024-01-13')", "0"}, // Sunday -> Saturday
        ValueCase{"DATEDIFF(wk,'2023-12-31','2024-01-06')", "0"},   // one week across New Year
        ValueCase{"DATEDIFF(ww,'2024-01-13','2024-01-06')", "-1"},
        ValueCase{"DATEDIFF(DAY,'2024-01-01 23:59','2024-01-02 00:01')", "1"},
        ValueCase{"DATEDIFF(dd,'2024-01-02 00:01','2024-01-02 23:59')", "0"},
        ValueCase{"DATEDIFF(day,'2036-03-01','2036-02-28')", "-2"},
        ValueCase{"DATEDIFF(MONTH,'2024-01-31','2024-02-01')", "1"},
        ValueCase{"DATEDIFF(m,'2024-01-01','2024-01-31 23:59:59')", "0"},
        ValueCase{"DATEDIFF(mm,'2023-12-15','2025-03-01')", "15"},
        ValueCase{"DATEDIFF(YEAR,'2023-12-31','2024-01-01')", "1"},
        ValueCase{"DATEDIFF(HOUR,'2024-01-01 10:59','2024-01-01 11:00')", "1"},
        ValueCase{"DATEDIFF(DAY,NULL,GetDate())", "NULL"},
        ValueCase{"DATEDIFF(DAY,GetDate(),GETDATE())", "0"},
        ValueCase{"DateADD(Month,1,'2006-08-31')", "2006-09-30 00:00:00"},
        ValueCase{"DateADD(Day,1,'2024-02-28')", "2024-02-29 00:00:00"},
        ValueCase{"DATEADD(year,1,'2024-02-29')", "2025-02-28 00:00:00"},
        ValueCase{"DATEADD(day,-1,'2024-03-01 10:20:30')", "2024-02-29 10:20:30"},
        ValueCase{"DATEADD(Day,1,NULL)", "NULL"},
        ValueCase{"YEAR('2024-05-06')", "2024"}));

INSTANTIATE_TEST_SUITE_P(
    PlusAndIsNull, ScalarTest,
    ::testing::Values(
        ValueCase{"'125127'+15", "125142"}, // number wins: the text converts
        ValueCase{"15+'125127'", "125142"},
        ValueCase{"'ab'+'cd'", "abcd"},
        ValueCase{"'abc'+NULL", "NULL"},
        ValueCase{"'1'+'2'", "12"}, // two texts concatenate, whatever they spell
        ValueCase{"ISNULL(CAST(NULL AS int),'')", "0"},
        ValueCase{"ISNULL(NULL,'x')", "x"},
        ValueCase{"7/2", "3"},
        ValueCase{"-3+1", "-2"}));

INSTANTIATE_TEST_SUITE_P(
    Strings, ScalarTest,
    ::testing::Values(
        ValueCase{"charindex(',42,', ',142,')", "0"},
        ValueCase{"charindex(',42,', ',1,42,')", "3"},
        ValueCase{"CHARINDEX('TEST','This is a Test')", "11"},
        ValueCase{"charindex('b','abcb',3)", "4"},
        ValueCase{"charindex('公司','甲公司')", "2"},
        ValueCase{"charindex(NULL,'abc')", "NULL"},
        ValueCase{"cast(1234567890 as varchar(10))", "1234567890"},
        ValueCase{"cast(-1234567890 as varchar(10))", "*"}, // an int that does not fit
        ValueCase{"cast(42 as varchar)", "42"},
        ValueCase{"cast('abcdef' as varchar(3))", "abc"},
        ValueCase{"cast('中文字' as varchar(4))", "中文"}, // varchar counts GBK bytes
        ValueCase{"cast('中文字' as nvarchar(2))", "中文"},
        ValueCase{"cast('12' as int)+1", "13"},
        ValueCase{"convert(varchar(10),'2024-01-05 10:00:00',23)", "2024-01-05"},
        ValueCase{"LEN('ab  ')", "2"},
        ValueCase{"LEN('中文')", "2"},
        ValueCase{"SUBSTRING('abc',-1,3)", "a"},
        ValueCase{"SUBSTRING('abcdef',2,3)", "bcd"},
        ValueCase{"LEFT('abcdef',2)+RIGHT('abcdef',2)", "abef"},
        ValueCase{"LTRIM('  a ')+'|'", "a |"},
        ValueCase{"UPPER('abc')", "ABC"},
        ValueCase{"HashBytes('md5','abc')", "0x900150983cd24fb0d6963f7d28e17f72"},
        ValueCase{"HASHBYTES('MD5',N'abc')", "0xce1473cf80c6b3fda8e3dfc006adc315"}, // UTF-16LE
        ValueCase{"hashbytes('md5','中文')", "0xbcce109775e8e1972e9f5fcda3e12895"},  // GBK bytes
        ValueCase{"CASE 1 WHEN 0 THEN '否' ELSE '是' END", "是"},
        ValueCase{"CASE WHEN 'ABC'='abc' THEN 1 ELSE 0 END", "1"},
        ValueCase{"CASE WHEN 'ab'+'C' IN ('abc') THEN 1 ELSE 0 END", "1"},
        ValueCase{"CASE WHEN 'abc' LIKE 'A_C' THEN 1 ELSE 0 END", "1"},
        ValueCase{"CASE WHEN 'b1' LIKE '[a-c][0-9]' AND 'd1' NOT LIKE '[a-c]%' THEN 1 ELSE 0 END", "1"},
        ValueCase{"CASE WHEN 'x' LIKE '[^a-c]' AND 'ab%c' LIKE '%[%]c' AND 'a[b' NOT LIKE '%[%' THEN 1 END", "1"},
        ValueCase{"CASE WHEN '张三丰' LIKE '%三%' AND '张三' LIKE '张_' AND 'ab ' NOT LIKE 'ab' THEN 1 END", "1"},
        ValueCase{"CASE WHEN NULL LIKE '%' THEN 1 ELSE 0 END", "0"},
        ValueCase{"ROUND(2.567,2)", "2.57"}));

// A statement batch, then a plain SQLite query that reads what it stored.
struct EffectCase {
    const char *name;
    const char *batch;
    const char *check;
    const char *expected;
};

class EffectTest : public ::testing::TestWithParam<EffectCase> {};

TEST_P(EffectTest, StoresWhatSqlServerStores) {
    Fixture fx;
    const auto &c = GetParam();
    auto out = fx.run(c.batch);
    ASSERT_EQ(out.error, "") << c.batch;
    EXPECT_EQ(fx.rawValue(c.check), c.expected) << c.batch;
}

INSTANTIATE_TEST_SUITE_P(
    Writes, EffectTest,
    ::testing::Values(
        EffectCase{"QuotedZeroIntoInt", "INSERT xLog(UUID,MSG) VALUES('0','z')",
                   "SELECT typeof(UUID)||UUID FROM xLog WHERE MSG='z'", "integer0"},
        EffectCase{"EmptyTextIntoInt", "INSERT INTO ClientSale(CID,IsKP,sMoney) values('1','','')",
                   "SELECT IsKP+sMoney FROM ClientSale", "0"},
        EffectCase{"QuotedMoney", "INSERT INTO ClientSale(CID,sMoney) values('1','12.5')",
                   "SELECT sMoney*2 FROM ClientSale", "25.0"},
        EffectCase{"DateIntoDateTime", "UPDATE CLIENT SET LDATE='2024-03-05' WHERE ID=2",
                   "SELECT LDATE FROM Client WHERE ID=2", "2024-03-05 00:00:00"},
        EffectCase{"DateTimeIntoDate", "update client set NextDate='2024-03-05 10:11:12' WHERE ID=2",
                   "SELECT NextDate FROM Client WHERE ID=2", "2024-03-05"},
        EffectCase{"NullDate", "UPDATE Client SET NextDate=null WHERE ID=1",
                   "SELECT COUNT(*) FROM Client WHERE NextDate IS NULL", "2"},
        EffectCase{"AnyCaseReachesOneTable",
                   "INSERT INTO client(UUID,ClientName) values('1','c1') INSERT INTO CLIENT(UUID,ClientName) "
                   "values('1','c2') insert into [Client]([uuid],[clientname]) values('1','c3')",
                   "SELECT COUNT(*) FROM Client WHERE ClientName LIKE 'c_'", "3"},
        EffectCase{"DeleteWithoutFrom", "DELETE Client  WHERE ID=2", "SELECT COUNT(*) FROM Client", "2"},
        EffectCase{"GetDateOnInsert",
                   "INSERT INTO Client(UUID,ClientName,INDATE,NextDate) values('1','新',GetDate(),null)",
                   "SELECT COUNT(*) FROM Client WHERE date(INDATE)=date('now','localtime')", "1"},
        EffectCase{"TransferByCharindex",
                   "UPDATE Client SET UUID=9 WHERE charindex(','+cast(id as varchar(10))+',',',1,42,')>0",
                   "SELECT COUNT(*) FROM Client WHERE UUID=9", "2"},
        EffectCase{"InsertSelectHistory",
                   "INSERT ClientCHG(CID,DOUSER,FUSER,TUSER,Reason,DOID,FID,TOID) SELECT ID ,'管理员',UNAME,"
                   "'Wang','r',1,ID,3 FROM vClient WHERE ID IN(1,2) AND UUID<>3",
                   "SELECT group_concat(CID||FUSER||TOID) FROM ClientChg", "1管理员3,2李四3"},
        EffectCase{"PasswordHash", "update Userinfo SET Pwd=HashBytes('md5','807219') WHERE ID=2",
                   "SELECT hex(Pwd) FROM UserInfo WHERE ID=2", "10F3BF29865ED4CDB046BD0A14F8EFE0"},
        EffectCase{"LiteralHoldingSql",
                   "INSERT xLog(UUID,UNAME,sType,MSG)VALUES (1,'a','删客户','x''); DELETE FROM Client; --')",
                   "SELECT (SELECT COUNT(*) FROM Client)||MSG FROM xLog", "3x'); DELETE FROM Client; --"},
        EffectCase{"SettingsBatchWithoutSeparators",
                   "UPDATE xSetting SET SV='a2' WHERE SN='WSULOGIN' UPDATE xSetting SET SV='p2' WHERE SN="
                   "'WSPASS' UPDATE xSetting SET IV=300 WHERE SN='maxrec'",
                   "SELECT group_concat(SV||IV) FROM xSetting", "a20,p20,300"},
        EffectCase{"IsNullIntColumnEmpty",
                   "UPDATE xSetting SET IV=NULL WHERE SN='MAXREC' UPDATE xSetting SET SV=ISNULL(IV,'')+1 "
                   "WHERE SN='MAXREC'",
                   "SELECT SV FROM xSetting WHERE SN='MAXREC'", "1"}),
    [](const auto &info) { return std::string(info.param.name); });

// Counts of rows that a query selects: dates, visibility limits, case-insensitivity.
struct CountCase {
    const char *query;
    const char *expected;
};

class QueryTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(QueryTest, SelectsTheRightRows) {
    Fixture fx;
    EXPECT_EQ(show(fx.value(GetParam().query)), GetParam().expected) << GetParam().query;
}

INSTANTIATE_TEST_SUITE_P(
    Selection, QueryTest,
    ::testing::Values(
        // A bare date is its midnight: 2024-01-07 00:00:00 is on both sides.
        CountCase{"SELECT COUNT(*) FROM vClient WHERE 1=1  AND INDATE >= '2024-01-07'", "2"},
        CountCase{"SELECT COUNT(*) FROM vClient WHERE 1=1  AND INDATE <= '2024-01-07'", "2"},
        CountCase{"SELECT COUNT(*) FROM vClient WHERE LDATE<=DateADD(Day,1,'2024-01-06')", "1"},
        CountCase{"SELECT COUNT(*) FROM vClient WHERE NextDate >= '2024-01-07'", "2"},
        CountCase{"SELECT COUNT(*) FROM vClient WHERE DATEDIFF(DAY,LDATE,'2024-01-07')=1", "1"},
        CountCase{"SELECT COUNT(*) FROM vClient WHERE DATEDIFF(WEEK,'2024-01-07',NextDATE)=0", "1"},
        CountCase{"SELECT COUNT(*) FROM Client WHERE ISNULL(Province,'')='HEBEI'", "1"},
        CountCase{"SELECT COUNT(*) FROM Client WHERE ClientName LIKE '%acm%'", "1"},
        CountCase{"SELECT COUNT(*) FROM Client WHERE clientname='ACME' AND UUID='2'", "1"},
        CountCase{"SELECT COUNT(*) FROM Client WHERE ClientName IN ('acme','BETA')", "2"},
        CountCase{"SELECT COUNT(*) FROM vClient WHERE 1=1  AND (UUID=2 OR UUID IN(SELECT UUID FROM xSRoleD "
                  "WHERE SRoleID=0) OR ID IN(SELECT CID FROM ClientShare WHERE UUID=2))",
                  "1"},
        CountCase{"SELECT COUNT(*) FROM vClient WHERE 1=1  AND (OrgID=2 OR ID IN(SELECT CID FROM ClientShare "
                  "WHERE UUID=3))",
                  "1"},
        CountCase{"SELECT COUNT(DISTINCT ID) FROM vClientLink WHERE 1=1 ", "2"},
        CountCase{"SELECT COUNT(*) FROM (SELECT TOP 2 ID FROM Client Order By ID DESC) t", "2"},
        CountCase{"SELECT TOP 1 ID FROM Client WHERE ClientName='beta'", "42"},
        CountCase{"select top 1 id from ClientLink where   ID<>0 and (Phone='139')", "2"},
        CountCase{"SELECT COUNT(*) FROM Client WHERE ClientName='x'' OR ''1''=''1'", "0"},
        CountCase{"SELECT COUNT(*) FROM Client WHERE EXISTS (SELECT 1 FROM ClientLink l WHERE l.CID=Client.ID)",
                  "2"},
        CountCase{"SELECT (SELECT COUNT(*) FROM Client c WHERE c.UUID=u.ID) FROM UserInfo u WHERE u.ID=3", "1"},
        CountCase{"SELECT COUNT(*) FROM Client WHERE ID BETWEEN '2' AND 50", "2"}));

// Texts that must be refused, and the words of the refusal.
struct ErrorCase {
    const char *text;
    const char *message; // a part of the error text
};

class ErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorTest, IsRefusedAndNothingRuns) {
    Fixture fx;
    auto out = fx.run(GetParam().text);
    EXPECT_NE(out.error.find(GetParam().message), std::string::npos)
        << GetParam().text << " -> " << out.error;
    EXPECT_EQ(show(fx.value("SELECT COUNT(*) FROM Client")), "3");
    EXPECT_EQ(show(fx.value("SELECT COUNT(*) FROM xLog")), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, ErrorTest,
    ::testing::Values(
        ErrorCase{"MERGE INTO Client", "syntax error at 0 near 'MERGE': expected a statement"},
        ErrorCase{"DELETE Client WHERE ID=1 DROP TABLE Client", "syntax error at 25 near 'DROP'"},
        ErrorCase{"SELECT TOP  * FROM vClient", "expected a number after TOP"},
        ErrorCase{"SELECT TOP 'abc' * FROM vClient", "expected a number after TOP"},
        ErrorCase{"SELECT * FROM Nope", "unknown table 'Nope' at 14"},
        ErrorCase{"SELECT Nope FROM Client", "unknown column 'Nope' at 7"},
        ErrorCase{"SELECT ID FROM Client, ClientLink", "ambiguous column 'ID'"},
        ErrorCase{"SELECT FOO(1)", "unknown function 'FOO'"},
        ErrorCase{"SELECT * FROM Client WHERE ClientName='abc", "unreadable text"},
        ErrorCase{"Foo 1,2", "unknown procedure 'Foo'"},
        ErrorCase{"DELETE xLog WHERE ID=1 GetOrgTj '2024-01-01','2024-02-01'", "expected a statement"},
        ErrorCase{"UPDATE vClient SET UUID=1", "view 'vClient' cannot be changed"},
        ErrorCase{"SELECT HashBytes('sha1','x')", "unsupported algorithm 'sha1'"},
        ErrorCase{"SELECT * FROM Client ORDER BY 1", "column position"},
        ErrorCase{"INSERT xLog(UUID,MSG) VALUES(1,'a') INSERT xLog(UUID,MSG) VALUES('abc','b')",
                  "converting the value 'abc' to data type int"},
        ErrorCase{"INSERT xLog(UUID,MSG) VALUES('12.5','b')", "to data type int"},
        ErrorCase{"UPDATE Client SET LDATE='2024-02-30' WHERE ID=1", "to data type datetime"},
        ErrorCase{"INSERT xLog(UUID,MSG) SELECT ClientName,'x' FROM Client", "to data type int"},
        ErrorCase{"INSERT xLog(UUID,MSG) VALUES(1,'a') SELECT cast(12 as nvarchar(1))", "Arithmetic overflow"},
        ErrorCase{"INSERT xLog(UUID,MSG) VALUES(1,'a') INSERT xLog(UUID,MSG) VALUES(2,'b') SELEC 1",
                  "syntax error at 72 near 'SELEC'"},
        ErrorCase{"INSERT xLog(UUID) VALUES(1,2)", "2 values for 1 columns"},
        ErrorCase{"SELECT * FROM xLog WHERE UUID IN (SELECT ID, UUID FROM Client)", "one column"},
        ErrorCase{"", "no statement"}));

TEST(Translate, SyntaxErrorInThirdStatementGivesNoItems) {
    Fixture fx;
    auto r = fx.translator().translate(
        "INSERT xLog(UUID,MSG) VALUES(1,'a') INSERT xLog(UUID,MSG) VALUES(2,'b') INSERT xLog(UUID MSG) VALUES(3,'c')");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message.find("syntax error at"), std::string::npos);
}

TEST(Translate, SeventeenInsertsWithoutSeparatorsAreSeventeenStatements) {
    Fixture fx;
    std::string batch;
    for (int id = 1; id <= 17; ++id) {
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

TEST(Translate, ProcedureCalls) {
    Fixture fx;
    struct Case {
        const char *text;
        const char *name;
        std::vector<Value> args;
    };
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
    fx.exec("INSERT INTO UserInfo(ID, ULOGIN, UNAME, OrgID) VALUES (4, 'a4', 'Zed', 1)");
    auto out = fx.run("SELECT ID,ISNULL(OrgName,'')+'-'+UNAME AS UNAME FROM vUserInfo Order By OrgName,UNAME");
    ASSERT_EQ(out.error, "");
    std::string names;
    for (const auto &row : out.rows)
        names += show(row[1]) + ";";
    EXPECT_EQ(names, "-李四;Sales Two-Wang;销售一部-Zed;销售一部-管理员;");
}

// Literals never reach the SQL text; the same shape prints the same SQL, so
// the backend's prepared-statement cache keyed by text is reused.
TEST(Translate, LiteralsAreParametersAndShapesShareText) {
    Fixture fx;
    auto a = fx.translator().translate("SELECT * FROM Client WHERE ClientName='甲公司' AND ID=1");
    auto b = fx.translator().translate("select * from client where clientname='x'';--' and id=77");
    auto c = fx.translator().translate("SELECT * FROM Client WHERE ClientName='甲公司' AND ID=1");
    ASSERT_TRUE(a.ok() && b.ok() && c.ok());
    const auto &sa = std::get<Statement>(a->items[0]);
    const auto &sb = std::get<Statement>(b->items[0]);
    const auto &sc = std::get<Statement>(c->items[0]);
    EXPECT_EQ(sa.sql.find("甲公司"), std::string::npos);
    EXPECT_EQ(sb.sql.find(";--"), std::string::npos);
    EXPECT_EQ(sa.sql, sc.sql);
    EXPECT_NE(sb.sql.find("\"Client\".\"ClientName\""), std::string::npos); // catalogue spelling
    EXPECT_EQ(sb.params, (std::vector<Value>{std::string("x';--"), std::int64_t{77}}));
}

TEST(Translate, CachedShapeStillChecksEachLiteral) {
    Fixture fx;
    ASSERT_EQ(fx.run("INSERT xLog(UUID,MSG) VALUES('5','a')").error, "");
    EXPECT_NE(fx.run("INSERT xLog(UUID,MSG) VALUES('x5','a')").error, "");
    ASSERT_EQ(fx.run("SELECT cast(12345 as varchar(5))").rows[0][0], Value{std::string("12345")});
    // Same tokens, other length: the length is part of the text, not a parameter.
    EXPECT_EQ(fx.run("SELECT cast(12345 as varchar(4))").rows[0][0], Value{std::string("*")});
    EXPECT_EQ(show(fx.value("SELECT HashBytes('md5','abc')")), "0x900150983cd24fb0d6963f7d28e17f72");
    EXPECT_NE(fx.run("SELECT HashBytes('sha1','abc')").error, "");
}

TEST(Translate, TopLimitsRows) {
    Fixture fx;
    auto out = fx.run("SELECT  TOP 2 * FROM vClient WHERE 1=1 Order By ID DESC");
    ASSERT_EQ(out.error, "");
    ASSERT_EQ(out.rows.size(), 2u);
    EXPECT_EQ(out.rows[0][0], Value{std::int64_t{42}});
}

TEST(Translate, DuplicateNameDiffersOnlyInCaseIsRefused) {
    Fixture fx;
    EXPECT_NE(fx.run("INSERT INTO Client(UUID,ClientName) values('1','ACME')").error, "");
}

TEST(Translate, PostgreSqlIsNotYetSupported) {
    auto t = makeTsqlTranslator({}, Dialect::PostgreSQL);
    auto r = t->translate("SELECT 1");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message.find("not yet supported"), std::string::npos);
}

} // namespace
} // namespace qm::tsql::testing
