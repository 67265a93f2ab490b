/*
 * Tables of T-SQL cases, each pairing input text with the exact result text an engine must give,
 * kept as inline const arrays so every including test file shares one definition. ValueCase rows
 * are single expressions, EffectCase rows are batches checked afterwards by an engine-native read,
 * CountCase rows are whole queries with one result value, and ErrorCase rows must be refused.
 * Expected values are written as plain text, with "NULL" standing for a null result.
 */
#pragma once
// The translate-and-run cases, shared by the SQLite tests and their
// PostgreSQL twin: every case runs unchanged on both engines. Each engine's
// test file instantiates the tables against its own fixture.

#include <string>
#include <vector>

namespace qm::tsql::testing {

// SELECT <expr> gives <expected>.
struct ValueCase {
    // T-SQL expression text, with keywords and function names in mixed case (DateADD, GetDate,
    // GETDATE) so name lookup is exercised case-insensitively.
    const char *expr;
    // The single result value as text; "NULL" when the expression yields null, e.g. DATEDIFF with
    // a NULL start or DATEADD on NULL.
    const char *expected;
};

// DATEDIFF counts boundaries crossed, not time elapsed: WEEK boundaries fall on Sunday, so
// Saturday 2024-01-06 to Sunday 01-07 is 1 while Sunday to the next Saturday is 0, 23:59 to 00:01
// the next day is 1 DAY, and Jan 31 to Feb 1 is 1 MONTH. DATEADD by month or year clamps to the
// month's last day (2006-08-31 plus one month is 2006-09-30, 2024-02-29 plus one year is
// 2025-02-28), and its results carry a time part even when given a bare date.
inline const ValueCase kDateCases[] = {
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
        ValueCase{"YEAR('2024-05-06')", "2024"}
};

// With one numeric operand, '+' converts the text and adds ('125127'+15 is 125142, either order);
// two texts always concatenate, even '1'+'2' giving 12. NULL on either side gives NULL, and int
// division truncates, so 7/2 is 3. ISNULL takes the type of its first argument, so '' becomes int
// 0.
inline const ValueCase kPlusCases[] = {
        ValueCase{"'125127'+15", "125142"}, // number wins: the text converts
        ValueCase{"15+'125127'", "125142"},
        ValueCase{"'ab'+'cd'", "abcd"},
        ValueCase{"'abc'+NULL", "NULL"},
        ValueCase{"'1'+'2'", "12"}, // two texts concatenate, whatever they spell
        ValueCase{"ISNULL(CAST(NULL AS int),'')", "0"},
        ValueCase{"ISNULL(NULL,'x')", "x"},
        ValueCase{"7/2", "3"},
        ValueCase{"-3+1", "-2"}
};

// CHARINDEX is 1-based, gives 0 when absent, and an optional start still reports the position from
// the string's beginning ('b' in 'abcb' from 3 is 4). Casting an int that needs more characters
// than the varchar length gives '*' (-1234567890 is 11 characters for varchar(10)), while text
// just truncates. varchar(4) keeps two Chinese characters of two GBK bytes each, as nvarchar(2)
// does. SUBSTRING from -1 for 3 covers positions -1 to 1, leaving only 'a'. Equality, IN and LIKE
// ignore case.
inline const ValueCase kStringCases[] = {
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
        ValueCase{"ROUND(2.567,2)", "2.57"}
};

// A statement batch, then a plain query in the engine's own SQL (SQLite's,
// PostgreSQL's) that reads what it stored without trusting the translator.
struct EffectCase {
    // A short CamelCase label for the case, letters only.
    const char *name;
    // The T-SQL batch; several statements may follow one another with no separator, as in
    // AnyCaseReachesOneTable and SettingsBatchWithoutSeparators.
    const char *batch;
    // SQLite query reading stored columns directly, so the stored type shows, e.g.
    // typeof(UUID)||UUID yields integer0 once the quoted '0' has gone into an int column.
    const char *check;
    // PostgreSQL form of the check: mixed-case identifiers are double-quoted, and casts, to_char
    // with 'FM99990.0' or string_agg with an explicit ORDER BY make its text equal the same
    // expected string.
    const char *pgCheck;
    // The single value both checks must yield, as text.
    const char *expected;
};

// Batches here run against seeded rows, so expectations depend on that data; DeleteWithoutFrom
// leaving 2 rows and LiteralHoldingSql reporting 3 show Client starting with three rows. A quoted
// literal containing '); DELETE FROM Client; --' stays data: Client keeps its rows and MSG holds
// the text. ISNULL(IV,'') on a null int column yields 0, so adding 1 stores 1.
inline const EffectCase kEffectCases[] = {
        EffectCase{"QuotedZeroIntoInt", "INSERT xLog(UUID,MSG) VALUES('0','z')",
                   "SELECT typeof(UUID)||UUID FROM xLog WHERE MSG='z'",
                   "SELECT pg_typeof(\"UUID\")::text || \"UUID\" FROM \"xLog\" WHERE \"MSG\"='z'", "integer0"},
        EffectCase{"EmptyTextIntoInt", "INSERT INTO ClientSale(CID,IsKP,sMoney) values('1','','')",
                   "SELECT IsKP+sMoney FROM ClientSale",
                   "SELECT (\"IsKP\"+\"sMoney\")::float8 FROM \"ClientSale\"", "0"},
        EffectCase{"QuotedMoney", "INSERT INTO ClientSale(CID,sMoney) values('1','12.5')",
                   "SELECT sMoney*2 FROM ClientSale",
                   "SELECT to_char(\"sMoney\"*2, 'FM99990.0') FROM \"ClientSale\"", "25.0"},
        EffectCase{"DateIntoDateTime", "UPDATE CLIENT SET LDATE='2024-03-05' WHERE ID=2",
                   "SELECT LDATE FROM Client WHERE ID=2",
                   "SELECT \"LDATE\" FROM \"Client\" WHERE \"ID\"=2", "2024-03-05 00:00:00"},
        EffectCase{"DateTimeIntoDate", "update client set NextDate='2024-03-05 10:11:12' WHERE ID=2",
                   "SELECT NextDate FROM Client WHERE ID=2",
                   "SELECT \"NextDate\" FROM \"Client\" WHERE \"ID\"=2", "2024-03-05"},
        EffectCase{"NullDate", "UPDATE Client SET NextDate=null WHERE ID=1",
                   "SELECT COUNT(*) FROM Client WHERE NextDate IS NULL",
                   "SELECT COUNT(*) FROM \"Client\" WHERE \"NextDate\" IS NULL", "2"},
        EffectCase{"AnyCaseReachesOneTable",
                   "INSERT INTO client(UUID,ClientName) values('1','c1') INSERT INTO CLIENT(UUID,ClientName) "
                   "values('1','c2') insert into [Client]([uuid],[clientname]) values('1','c3')",
                   "SELECT COUNT(*) FROM Client WHERE ClientName LIKE 'c_'",
                   "SELECT COUNT(*) FROM \"Client\" WHERE \"ClientName\" LIKE 'c_'", "3"},
        EffectCase{"DeleteWithoutFrom", "DELETE Client  WHERE ID=2", "SELECT COUNT(*) FROM Client",
                   "SELECT COUNT(*) FROM \"Client\"", "2"},
        EffectCase{"GetDateOnInsert",
                   "INSERT INTO Client(UUID,ClientName,INDATE,NextDate) values('1','新',GetDate(),null)",
                   "SELECT COUNT(*) FROM Client WHERE date(INDATE)=date('now','localtime')",
                   "SELECT COUNT(*) FROM \"Client\" WHERE \"INDATE\"::date=current_date", "1"},
        EffectCase{"TransferByCharindex",
                   "UPDATE Client SET UUID=9 WHERE charindex(','+cast(id as varchar(10))+',',',1,42,')>0",
                   "SELECT COUNT(*) FROM Client WHERE UUID=9",
                   "SELECT COUNT(*) FROM \"Client\" WHERE \"UUID\"=9", "2"},
        EffectCase{"InsertSelectHistory",
                   "INSERT ClientCHG(CID,DOUSER,FUSER,TUSER,Reason,DOID,FID,TOID) SELECT ID ,'管理员',UNAME,"
                   "'Wang','r',1,ID,3 FROM vClient WHERE ID IN(1,2) AND UUID<>3",
                   "SELECT group_concat(CID||FUSER||TOID) FROM ClientChg",
                   "SELECT string_agg(\"CID\"||\"FUSER\"||\"TOID\", ',' ORDER BY \"ID\") FROM \"ClientChg\"", "1管理员3,2李四3"},
        EffectCase{"PasswordHash", "update Userinfo SET Pwd=HashBytes('md5','807219') WHERE ID=2",
                   "SELECT hex(Pwd) FROM UserInfo WHERE ID=2",
                   "SELECT upper(encode(\"Pwd\", 'hex')) FROM \"UserInfo\" WHERE \"ID\"=2", "10F3BF29865ED4CDB046BD0A14F8EFE0"},
        EffectCase{"LiteralHoldingSql",
                   "INSERT xLog(UUID,UNAME,sType,MSG)VALUES (1,'a','删客户','x''); DELETE FROM Client; --')",
                   "SELECT (SELECT COUNT(*) FROM Client)||MSG FROM xLog",
                   "SELECT (SELECT COUNT(*) FROM \"Client\")||\"MSG\" FROM \"xLog\"", "3x'); DELETE FROM Client; --"},
        EffectCase{"SettingsBatchWithoutSeparators",
                   "UPDATE xSetting SET SV='a2' WHERE SN='WSULOGIN' UPDATE xSetting SET SV='p2' WHERE SN="
                   "'WSPASS' UPDATE xSetting SET IV=300 WHERE SN='maxrec'",
                   "SELECT group_concat(SV||IV) FROM xSetting",
                   "SELECT string_agg(\"SV\"||\"IV\", ',' ORDER BY \"IV\", \"SV\") FROM \"xSetting\"", "a20,p20,300"},
        EffectCase{"IsNullIntColumnEmpty",
                   "UPDATE xSetting SET IV=NULL WHERE SN='MAXREC' UPDATE xSetting SET SV=ISNULL(IV,'')+1 "
                   "WHERE SN='MAXREC'",
                   "SELECT SV FROM xSetting WHERE SN='MAXREC'",
                   "SELECT \"SV\" FROM \"xSetting\" WHERE \"SN\"='MAXREC'", "1"}
};

// Counts of rows that a query selects: dates, visibility limits, case-insensitivity.
struct CountCase {
    // A complete T-SQL query whose first value is compared; it need not be a count, since TOP 1 ID
    // yields an ID such as 42.
    const char *query;
    // That first value as text.
    const char *expected;
};

// Mixed cases cover TOP inside a derived table, a literal with doubled quotes that stays one
// string value and so matches nothing, BETWEEN with a text lower bound '2' compared as a number,
// and null ordering after an outer join: nulls sort first ascending, last descending, so the
// unmatched client 42 comes last going up and first going down.
inline const CountCase kCountCases[] = {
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
        CountCase{"SELECT COUNT(*) FROM Client WHERE ID BETWEEN '2' AND 50", "2"},
        // A key on the side of an outer join that found no row is null: first going up, last going down.
        CountCase{"SELECT TOP 1 c.ID FROM Client c LEFT JOIN ClientLink l ON l.CID=c.ID ORDER BY l.ID", "2"},
        CountCase{"SELECT TOP 1 c.ID FROM Client c LEFT JOIN ClientLink l ON l.CID=c.ID ORDER BY l.ID DESC", "42"},
        CountCase{"SELECT TOP 1 c.ID FROM ClientLink l RIGHT JOIN Client c ON l.CID=c.ID ORDER BY l.ID DESC", "42"}
};

// Texts that must be refused, and the words of the refusal.
struct ErrorCase {
    // The input, which may hold several statements where only a later one fails; the empty string
    // must be refused too.
    const char *text;
    // Positions in messages count from 0 into the whole text: 'SELECT * FROM ' is 14 characters,
    // so Nope is at 14, and two 35-character INSERTs with a blank after each put SELEC at 72.
    const char *message; // a part of the error text
};

// Refusals span parsing (MERGE, a stray DROP after DELETE, a missing TOP count), name resolution
// (unknown or ambiguous names, a view as target), conversions found while running (text 'abc' or
// '12.5' into int, the date 2024-02-30), and overflow of cast(12 as nvarchar(1)).
inline const ErrorCase kErrorCases[] = {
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
        ErrorCase{"", "no statement"}
};

} // namespace qm::tsql::testing
