/*
 * Tests schema::init on SQLite: the seed rows, refusal of a second run and of a connection without
 * foreign keys, how the administrator's password is stored, uniqueness and delete rules, trigram
 * tables, typed values and clock defaults, the views, and the reference queries a login runs. Most
 * tests use the SeededDatabase fixture, which gives each test a freshly seeded file named after
 * it. Tests that check init itself start from emptyDatabase. Statements are SQLite text run
 * through the fresh_database helpers.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "common/password_hash.h"
#include "fresh_database.h"
#include "schema/schema.h"
#include "schema/sql_text.h"

namespace qm::testing {
namespace {

class SeededDatabase : public ::testing::Test {
protected:
    // Naming the file after the current test keeps the tests apart: each one starts from its own
    // freshly seeded file.
    void SetUp() override {
        db = seededDatabase(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_NE(db, nullptr);
    }
    // A client with one of each detail row, owned by user `owner`.
    std::int64_t addClient(const std::string &name, std::int64_t owner = 1) {
        exec(*db, "INSERT INTO Client (UUID, ClientName) VALUES (?1, ?2)", {owner, name});
        // The id is looked up by name, which the unique-name rule keeps to at most one row. If the
        // insert failed, the lookup finds nothing and count answers -1.
        return count(*db, "SELECT ID FROM Client WHERE ClientName = ?1", {name});
    }
    std::unique_ptr<sqlite::SqliteConnection> db;
};

TEST_F(SeededDatabase, HoldsTheSeedRows) {
    struct Case {
        const char *what;
        const char *sql;
        std::int64_t expected;
    };
    // Each case compares one integer scalar. The text values of the catalogue are checked
    // separately below.
    const Case cases[] = {
        {"function catalogue", "SELECT COUNT(*) FROM xFunc", 17},
        {"function ids 1..17", "SELECT COUNT(*) FROM xFunc WHERE ID BETWEEN 1 AND 17", 17},
        {"settings", "SELECT COUNT(*) FROM xSetting", 5},
        {"row limit", "SELECT IV FROM xSetting WHERE SN = 'MAXREC'", 1000},
        {"gateway account empty", "SELECT COUNT(*) FROM xSetting WHERE SN IN ('WSULOGIN', "
                                  "'WSPASS') AND SV = ''", 2},
        {"custom fields", "SELECT COUNT(*) FROM xCstFld", 20},
        {"client fields hidden", "SELECT COUNT(*) FROM xCstFld WHERE TID = 1 AND IsUse = 0", 10},
        {"contact fields", "SELECT COUNT(*) FROM xCstFld WHERE TID = 2 AND Col = 'FLD10' AND "
                           "Cap = '自定义10'", 1},
        {"dictionary lists", "SELECT COUNT(DISTINCT SN) FROM xDict", 5},
        {"client levels of the rate",
         "SELECT COUNT(*) FROM xDict WHERE SN = '客户等级' AND SV IN ('跟进中', '试用客户', "
         "'待收款客户', '正式客户')", 4},
        {"one department", "SELECT COUNT(*) FROM xOrg", 1},
        {"one administrator", "SELECT COUNT(*) FROM UserInfo WHERE ULOGIN = 'admin' AND "
                              "IsAdmin = 1 AND IsSearchAll = 1 AND IsUse = 1 AND "
                              "length(Pwd) > 16 AND OrgID = (SELECT ID FROM xOrg)", 1},
        {"pinyin table", "SELECT COUNT(*) FROM xPinyin", 3755},
    };
    for (const auto &c : cases)
        EXPECT_EQ(count(*db, c.sql), c.expected) << c.what;
    // The names of ids 1 and 17 pin both ends of the 17-row function catalogue.
    EXPECT_EQ(text(*db, "SELECT FunName FROM xFunc WHERE ID = 1"), "权限设置");
    EXPECT_EQ(text(*db, "SELECT FunName FROM xFunc WHERE ID = 17"), "客户转化率");
}

TEST(SchemaInit, RefusesASecondRunAndLeavesTheDatabaseAsItWas) {
    auto db = seededDatabase("second-run");
    ASSERT_NE(db, nullptr);
    // The failed second run must leave the first run's counts, one user and 17 functions, so
    // nothing it wrote remains.
    EXPECT_FALSE(schema::init(*db, {}).ok());
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM UserInfo"), 1);
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM xFunc"), 17);
}

// The desk sends a typed password with quotes dropped and angle brackets as
// 《》; the administrator's password given to init must log in when typed.
TEST(SchemaInit, StoresTheAdministratorsPasswordAsTheDeskSendsIt) {
    auto db = emptyDatabase("admin-password");
    ASSERT_NE(db, nullptr);
    schema::InitOptions options;
    // The password has a leading blank, an apostrophe, angle brackets and a trailing tab. It must
    // verify as "its《8》": the blanks and tab are trimmed, the quote is dropped and the brackets
    // become 《 and 》.
    options.adminPassword = " it's<8>\t";
    ASSERT_TRUE(schema::init(*db, options).ok());
    // schema::statement with the connection's own dialect leaves the text unchanged on SQLite.
    auto stored = db->scalar(schema::statement(db->dialect(), "SELECT Pwd FROM UserInfo WHERE ULOGIN = 'admin'"));
    ASSERT_TRUE(stored);
    // Pwd is read as bytes, the form verifyPassword takes.
    const auto *bytes = std::get_if<wire::Bytes>(&*stored);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(verifyPassword(*bytes, "its\u300a8\u300b"), PasswordMatch::Yes);
    // The raw typed text must not match, which shows that the stored hash is of the transformed
    // form.
    EXPECT_EQ(verifyPassword(*bytes, " it's<8>\t"), PasswordMatch::No);
}

TEST(SchemaInit, RefusesAConnectionWithoutForeignKeys) {
    auto db = emptyDatabase("no-fk");
    ASSERT_NE(db, nullptr);
    // With foreign keys switched off, init must fail before it creates anything, so sqlite_master
    // stays empty.
    exec(*db, "PRAGMA foreign_keys = OFF");
    EXPECT_FALSE(schema::init(*db, {}).ok());
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM sqlite_master"), 0);
}

TEST_F(SeededDatabase, UniquenessRulesIgnoreLetterCaseAndTrailingBlanks) {
    // The cases below use client ids 1 and 2. In this freshly seeded file, these two inserts are
    // the only clients.
    exec(*db, "INSERT INTO Client (UUID, ClientName) VALUES (1, 'Acme')");
    exec(*db, "INSERT INTO Client (UUID, ClientName) VALUES (1, 'Other')");
    exec(*db, "INSERT INTO ClientLink (CID, SNAME) VALUES (1, 'Tom')");
    exec(*db, "INSERT INTO xRole (RoleName) VALUES ('Sales')");
    exec(*db, "INSERT INTO xSRole (SRoleName) VALUES ('East')");
    // Function 3 lies in the 1..17 catalogue that init seeds; function 18 is outside it and is
    // refused below.
    exec(*db, "INSERT INTO xRoleFunc (RoleID, FuncID) VALUES (1, 3)");
    exec(*db, "INSERT INTO ClientFav (CID, SUID) VALUES (1, 1)");
    struct Case {
        const char *what;
        const char *sql;
        bool accepted;
    };
    // Several cases come in pairs that show both sides of a rule. 'Acme  ' is refused because
    // trailing blanks are ignored, while ' Acme' is accepted because a leading blank counts. 'TOM'
    // is refused in client 1 but 'Tom' is accepted in client 2.
    const Case cases[] = {
        {"client name in other case", "INSERT INTO Client (UUID, ClientName) VALUES (1, 'ACME')",
         false},
        {"renaming onto a taken name", "UPDATE Client SET ClientName = 'acme' WHERE ID = 2", false},
        {"client name with trailing blanks",
         "INSERT INTO Client (UUID, ClientName) VALUES (1, 'Acme  ')", false},
        {"client name with a leading blank", "INSERT INTO Client (UUID, ClientName) VALUES (1, ' Acme')",
         true},
        {"contact name twice in one client", "INSERT INTO ClientLink (CID, SNAME) VALUES (1, 'TOM')",
         false},
        {"contact name in another client", "INSERT INTO ClientLink (CID, SNAME) VALUES (2, 'Tom')",
         true},
        {"contact of no client", "INSERT INTO ClientLink (CID, SNAME) VALUES (99, 'Ann')", false},
        {"login name", "INSERT INTO UserInfo (ULOGIN, UNAME) VALUES ('ADMIN', 'x')", false},
        {"user name", "INSERT INTO UserInfo (ULOGIN, UNAME) VALUES ('x', '系统管理员')", false},
        {"department", "INSERT INTO xOrg (OrgName) VALUES ('管理部')", false},
        {"department with a trailing blank", "INSERT INTO xOrg (OrgName) VALUES ('管理部 ')", false},
        {"dictionary value in its list", "INSERT INTO xDict (SN, SV) VALUES ('客户等级', '正式客户')",
         false},
        {"same value in another list", "INSERT INTO xDict (SN, SV) VALUES ('客户类型', '正式客户')",
         true},
        {"role", "INSERT INTO xRole (RoleName) VALUES ('SALES')", false},
        {"search role", "INSERT INTO xSRole (SRoleName) VALUES ('east')", false},
        {"right twice for one role", "INSERT INTO xRoleFunc (RoleID, FuncID) VALUES (1, 3)", false},
        {"function outside the catalogue",
         "INSERT INTO xRoleFunc (RoleID, FuncID) VALUES (1, 18)", false},
        {"favourite twice", "INSERT INTO ClientFav (CID, SUID) VALUES (1, 1)", false},
    };
    // The cases run in order against the same database, so each accepted insert stays in place for
    // the cases after it.
    for (const auto &c : cases)
        EXPECT_EQ(tryExec(*db, c.sql), c.accepted) << c.what;
}

// The FTS5 tables follow inserts (the initials included, which a trigger of
// its own sets), updates and deletes, cascaded ones too.
TEST_F(SeededDatabase, TrigramIndexesFollowTheRows) {
    auto cid = addClient("Acme");
    exec(*db, "INSERT INTO ClientLink (CID, SNAME, Phone) VALUES (?1, '张三丰', '13800001111')", {cid});
    // The query is pasted between single quotes into the MATCH text, so the queries given here
    // hold no single quote.
    auto matches = [&](const std::string &table, const std::string &query) {
        return count(*db, "SELECT COUNT(*) FROM " + table + "_trigram WHERE " + table + "_trigram MATCH '" +
                              query + "'");
    };
    // The {Phone} column filter limits the trigram match to that column.
    EXPECT_EQ(matches("ClientLink", "{Phone}: \"1380\""), 1);
    // PY holds upper-case initials. The lower-case query still matches because the FTS5 trigram
    // tokenizer folds case by default.
    EXPECT_EQ(matches("ClientLink", "{PY}: \"zsf\""), 1);
    // After the update, '1380' must be gone from the index while the unchanged SNAME is still
    // found.
    exec(*db, "UPDATE ClientLink SET Phone = '139' WHERE CID = ?1", {cid});
    EXPECT_EQ(matches("ClientLink", "{Phone}: \"1380\""), 0);
    EXPECT_EQ(matches("ClientLink", "{SNAME}: \"张三丰\""), 1);
    exec(*db, "UPDATE Client SET ClientName = 'Acme Trading' WHERE ID = ?1", {cid});
    EXPECT_EQ(matches("Client", "{ClientName}: \"trading\""), 1);
    // Deleting the client cascades to its contact, and the trigram tables of both tables follow.
    exec(*db, "DELETE FROM Client WHERE ID = ?1", {cid});
    EXPECT_EQ(matches("Client", "{ClientName}: \"acme\""), 0);
    EXPECT_EQ(matches("ClientLink", "{SNAME}: \"张三丰\""), 0);
}

TEST_F(SeededDatabase, QuotedNumbersAndDefaultsStoreTypedValues) {
    auto cid = addClient("Acme");
    // The numbers are given as quoted text. The check below shows they are stored as integers and
    // a real.
    exec(*db, "INSERT INTO ClientSale (CID, sMoney, IsKP, IsZSale) VALUES (?1, '12.5', '0', '1')",
         {cid});
    EXPECT_EQ(text(*db, "SELECT typeof(IsKP) || typeof(IsZSale) || typeof(sMoney) FROM ClientSale"),
              "integerintegerreal");
    exec(*db, "INSERT INTO UserInfo (ULOGIN, UNAME) VALUES ('imported', '导入用户')");
    // Columns left out take their defaults: IsUse 1, and 0 for IsAdmin and the three ids.
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM UserInfo WHERE ULOGIN = 'imported' AND IsUse = 1 "
                         "AND IsAdmin = 0 AND OrgID = 0 AND RoleID = 0 AND SRoleID = 0"),
              1);

    // The clock defaults: local time, 'yyyy-MM-dd hh:mm:ss'.
    exec(*db, "INSERT INTO xLog (UUID, UNAME, sType, MSG) VALUES (1, 'a', '删客户', 'x')");
    exec(*db, "INSERT INTO SMsLog (UUID, sContent, Infos) VALUES (1, 'x', 'y')");
    exec(*db, "INSERT INTO ClientChg (CID, DOUSER) VALUES (?1, 'a')", {cid});
    // The local date, to compare with the defaults, which use local time.
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char today[16];
    std::strftime(today, sizeof today, "%Y-%m-%d", &tm);
    const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
    // Client.INDATE was filled by its default when addClient inserted the row without a date.
    for (const char *sql : {"SELECT iTIME FROM xLog", "SELECT sTime FROM SMsLog",
                            "SELECT sDate FROM ClientChg", "SELECT INDATE FROM Client"}) {
        auto value = text(*db, sql);
        EXPECT_TRUE(std::regex_match(value, stamp)) << sql << " gave " << value;
        EXPECT_EQ(value.substr(0, 10), today) << sql;
    }
}

TEST_F(SeededDatabase, DeletingAClientDeletesEverythingAboutIt) {
    // Both clients get one row in each detail table and only Gone is deleted. Kept still has
    // exactly one row per table, so the cascade reaches only the deleted client's rows.
    auto kept = addClient("Kept");
    auto gone = addClient("Gone");
    for (auto cid : {kept, gone}) {
        exec(*db, "INSERT INTO ClientLink (CID, SNAME) VALUES (?1, '张三')", {cid});
        exec(*db, "INSERT INTO ClientRec (CID, sTitle) VALUES (?1, '电话')", {cid});
        exec(*db, "INSERT INTO ClientSale (CID, sMoney) VALUES (?1, 100)", {cid});
        exec(*db, "INSERT INTO ClientShare (CID, UUID) VALUES (?1, 1)", {cid});
        exec(*db, "INSERT INTO ClientFav (CID, SUID) VALUES (?1, 1)", {cid});
        exec(*db, "INSERT INTO ClientChg (CID, DOUSER) VALUES (?1, 'a')", {cid});
    }
    exec(*db, "DELETE FROM Client WHERE ID = ?1", {gone});
    for (const char *table :
         {"ClientLink", "ClientRec", "ClientSale", "ClientShare", "ClientFav", "ClientChg"}) {
        EXPECT_EQ(count(*db, std::string("SELECT COUNT(*) FROM ") + table + " WHERE CID = ?1",
                        {gone}),
                  0)
            << table;
        EXPECT_EQ(count(*db, std::string("SELECT COUNT(*) FROM ") + table + " WHERE CID = ?1",
                        {kept}),
                  1)
            << table;
    }
}

TEST_F(SeededDatabase, RefusesDeletingWhatIsStillReferred) {
    exec(*db, "INSERT INTO xOrg (OrgName) VALUES ('销售部')");
    exec(*db, "INSERT INTO xRole (RoleName) VALUES ('销售员')");
    exec(*db, "INSERT INTO xSRole (SRoleName) VALUES ('华东')");
    auto org = count(*db, "SELECT ID FROM xOrg WHERE OrgName = '销售部'");
    auto role = count(*db, "SELECT ID FROM xRole");
    auto srole = count(*db, "SELECT ID FROM xSRole");
    exec(*db, "INSERT INTO UserInfo (ULOGIN, UNAME, OrgID, RoleID, SRoleID) VALUES ('s', '销售', "
              "?1, ?2, ?3)",
         {org, role, srole});
    auto seller = count(*db, "SELECT ID FROM UserInfo WHERE ULOGIN = 's'");
    auto cid = addClient("Acme", seller);
    exec(*db, "INSERT INTO xRoleFunc (RoleID, FuncID) VALUES (?1, 3)", {role});
    exec(*db, "INSERT INTO xSRoleD (SRoleID, UUID) VALUES (?1, ?2)", {srole, seller});
    exec(*db, "INSERT INTO ClientShare (CID, UUID) VALUES (?1, ?2)", {cid, seller});
    exec(*db, "INSERT INTO ClientFav (CID, SUID) VALUES (?1, ?2)", {cid, seller});

    struct Case {
        const char *what;
        std::string sql;
        std::int64_t id;
    };
    // Each of these deletes is refused while the seller still refers to the row: the seller owns
    // the client and belongs to the department, the role and the search role.
    const Case refused[] = {
        {"user owning a client", "DELETE FROM UserInfo WHERE ID = ?1", seller},
        {"department of a user", "DELETE FROM xOrg WHERE ID = ?1", org},
        {"role of a user", "DELETE FROM xRole WHERE ID = ?1", role},
        {"search role of a user", "DELETE FROM xSRole WHERE ID = ?1", srole},
    };
    for (const auto &c : refused) {
        EXPECT_FALSE(tryExec(*db, c.sql, {c.id})) << c.what;
        // The seller must still exist after each refused delete.
        EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM UserInfo WHERE ID = ?1", {seller}), 1);
    }

    // Once nothing refers to them any more, they go, and take their own rows.
    exec(*db, "UPDATE Client SET UUID = 1 WHERE ID = ?1", {cid});
    exec(*db, "UPDATE UserInfo SET OrgID = 0, RoleID = 0, SRoleID = 0 WHERE ID = ?1", {seller});
    // The deletes run in the order of the list, the seller first. Afterwards the four tables below
    // must be empty, and the client, now owned by user 1, must remain.
    for (const auto &c : refused)
        EXPECT_TRUE(tryExec(*db, c.sql, {c.id})) << c.what;
    for (const char *sql : {"SELECT COUNT(*) FROM xRoleFunc", "SELECT COUNT(*) FROM xSRoleD",
                            "SELECT COUNT(*) FROM ClientShare", "SELECT COUNT(*) FROM ClientFav"})
        EXPECT_EQ(count(*db, sql), 0) << sql;
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM Client"), 1);
}

TEST_F(SeededDatabase, ViewsExposeWhatTheScreensRead) {
    // The second client has no contact. Its favourite still counts in vClientFav, so that view
    // keeps clients without contacts.
    auto cid = addClient("杭州华鑫科技有限公司");
    auto bare = addClient("无联系人公司");
    exec(*db, "INSERT INTO ClientLink (CID, SNAME, Phone) VALUES (?1, '张三', '13800000000')",
         {cid});
    exec(*db, "INSERT INTO ClientFav (CID, SUID) VALUES (?1, 1)", {cid});
    exec(*db, "INSERT INTO ClientFav (CID, SUID) VALUES (?1, 1)", {bare});
    exec(*db, "INSERT INTO ClientSale (CID, consultType) VALUES (?1, '展会')", {cid});
    exec(*db, "INSERT INTO xRole (RoleName) VALUES ('r')");
    exec(*db, "INSERT INTO xRoleFunc (RoleID, FuncID, IsAdd) VALUES (1, 1, 1)");

    // FLD11 of vClientLink carries the pinyin initials of the contact's name. The update below
    // changes them from ZS to LS.
    EXPECT_EQ(text(*db, "SELECT FLD11 FROM vClientLink WHERE ID = ?1", {cid}), "ZS");
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM vClientLink WHERE FLD11 LIKE '%zs%'"), 1);
    exec(*db, "UPDATE ClientLink SET SNAME = '李四' WHERE CID = ?1", {cid});
    EXPECT_EQ(text(*db, "SELECT FLD11 FROM vClientLink WHERE ID = ?1", {cid}), "LS");

    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM vClientFav WHERE SUID = 1"), 2);
    // vClientSale shows the consultType of the sale as SaleType.
    EXPECT_EQ(text(*db, "SELECT SaleType FROM vClientSale WHERE ID = ?1", {cid}), "展会");
    EXPECT_EQ(text(*db, "SELECT FunName FROM vRoleFunc WHERE RoleID = 1"), "权限设置");
    // User 1 is the administrator seeded by init, so the department and user names come from the
    // seed rows.
    EXPECT_EQ(text(*db, "SELECT OrgName || '/' || UNAME FROM vClient WHERE ID = ?1", {cid}),
              "管理部/系统管理员");

    // The packet types come from the declared column types through the views.
    std::vector<wire::Column> columns;
    // Only the column list matters here; rows fills it from the packet header.
    rows(*db, Statement{"SELECT ID, NoGetMoney, INDATE, NextDate, ClientName FROM vClient", {}, {}},
         &columns);
    std::vector<wire::Column> expected = {{"ID", wire::ColumnType::Integer},
                                          {"NoGetMoney", wire::ColumnType::Money},
                                          {"INDATE", wire::ColumnType::DateTime},
                                          {"NextDate", wire::ColumnType::Date},
                                          {"ClientName", wire::ColumnType::Text}};
    EXPECT_EQ(columns, expected);

    // describe lists views as well as tables, and the vUserInfo view must not expose Pwd.
    auto tables = db->describe();
    ASSERT_TRUE(tables.ok());
    for (const auto &t : *tables) {
        if (t.name != "vUserInfo")
            continue;
        for (const auto &c : t.columns)
            EXPECT_NE(c.name, "Pwd");
    }
}

// The reference data every login loads, in SQLite's words (the translator
// turns the client's own text into these).
TEST_F(SeededDatabase, ReferenceDataQueriesRun) {
    // These run through tryExec, which only answers whether each statement succeeded. Index 6 is
    // the vUserInfo query whose first row is checked below.
    const char *queries[] = {
        "SELECT * FROM xOrg ORDER BY OrgName",
        "SELECT * FROM xDict ORDER BY SN, SV",
        "SELECT DISTINCT Province AS SV FROM Client WHERE IFNULL(Province, '') <> '' ORDER BY "
        "Province",
        "SELECT DISTINCT City AS SV FROM Client WHERE IFNULL(City, '') <> '' ORDER BY City",
        "SELECT * FROM xSql WHERE IsPub = 1 OR UUID = 1 ORDER BY SN",
        "SELECT * FROM xCstFld ORDER BY TID, COL",
        "SELECT ID, IFNULL(OrgName, '') || '-' || UNAME AS UNAME FROM vUserInfo ORDER BY "
        "OrgName, UNAME",
        "SELECT ID, IFNULL(OrgName, '') || '-' || UNAME AS UNAME FROM vUserInfo WHERE 1=1 AND "
        "(OrgID=1 OR ID=1 OR ID IN (SELECT UUID FROM xSRoleD WHERE SRoleID=0)) ORDER BY "
        "OrgName, UNAME",
        "SELECT * FROM vRoleFunc WHERE RoleID = 1",
        "SELECT * FROM xSetting",
    };
    for (const char *sql : queries)
        EXPECT_TRUE(tryExec(*db, sql)) << sql;
    // Row 0, column 1 of that query is the only user, shown as department name, '-', user name.
    // at() throws if the row or column is missing, and gtest reports that as a failure.
    EXPECT_EQ(rows(*db, Statement{queries[6], {}, {}}).at(0).at(1), "管理部-系统管理员");
}

} // namespace
} // namespace qm::testing
