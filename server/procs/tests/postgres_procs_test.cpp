// PP_Login, GetOrgTj and GetUserTj on PostgreSQL: the same bodies as on
// SQLite over the schema's PostgreSQL rendering. Guards against
// case-sensitive login names, digests compared as text, result columns named
// in lower case and integer division or rounding that differ there.

#include <gtest/gtest.h>

#include "postgres_database.h"
#include "procs/procs.h"

namespace qm::testing {
namespace {

// Holds either an error message or the decoded result table. On success error stays empty, so a
// test can assert it equals "" before reading rows.
struct Answer {
    std::string error;
    postgres::testing::PacketTable table;
};

// Calls the named body directly on the connection and decodes the finished packet with the
// PostgreSQL test helper. A failing body leaves the table default-constructed and only the message
// set.
Answer call(Connection &c, std::string_view name, std::vector<Value> args) {
    Answer a;
    wire::PacketWriter out;
    if (auto r = procs::find(name)->body(c, args, out); !r) {
        a.error = r.error().message;
        return a;
    }
    a.table = postgres::testing::readPacket(out.finish());
    return a;
}

TEST(PgLogin, AnswersOneRowOnlyForTheRightPassword) {
    PgSeeded db;
    ASSERT_TRUE(db.ok());
    struct Case {
        const char *login;
        const char *password;
        std::size_t rows;
    };
    // An upper-case login must still match one row. A wrong last digit, an unknown login or an
    // empty password must answer zero rows, never an error.
    const Case cases[] = {{"admin", "807219", 1}, {"ADMIN", "807219", 1}, {"admin", "807218", 0},
                          {"nobody", "807219", 0}, {"admin", "", 0}};
    for (const auto &c : cases) {
        auto a = call(db.db(), "PP_Login", {std::string(c.login), std::string(c.password)});
        ASSERT_EQ(a.error, "") << c.login;
        EXPECT_EQ(a.table.rows.size(), c.rows) << c.login << " / " << c.password;
    }
    // The lower-case procedure name exercises find's case folding. Columns are then read by
    // position: 2 is UNAME and 8 is IsAdmin.
    auto a = call(db.db(), "pp_login", {std::string("admin"), std::string("807219")});
    ASSERT_EQ(a.table.columns.size(), 12u);
    EXPECT_EQ(a.table.columns[2].name, "UNAME");
    EXPECT_EQ(a.table.rows[0][2], Value{std::string("系统管理员")});
    EXPECT_EQ(a.table.rows[0][8], Value{std::int64_t{1}}); // IsAdmin
    // A disabled user is refused with the right password.
    db.exec("UPDATE UserInfo SET IsUse = 0");
    EXPECT_TRUE(call(db.db(), "PP_Login", {std::string("admin"), std::string("807219")})
                    .table.rows.empty());
}

TEST(PgConversionRate, CountsByDepartmentAndByOwnerWithinTheDays) {
    PgSeeded db;
    ASSERT_TRUE(db.ok());
    // A new department whose one user owns every client inserted below. The seeded department owns
    // none, so it is expected as the second row with rate 0.
    db.exec("INSERT INTO xOrg (OrgName) VALUES ('东区')");
    db.exec("INSERT INTO UserInfo (ULOGIN, UNAME, OrgID) VALUES ('e', 'east', "
            "(SELECT ID FROM xOrg WHERE OrgName = '东区'))");
    struct Row {
        const char *level;
        const char *registered;
        Value owed;
    };
    // In range: 1 converted of 3 in the pipeline -> 33.33; the rest fall outside.
    const Row rows[] = {{"正式客户", "2024-03-01 00:00:00", Value{}},
                        {"跟进中", "2024-03-31 23:59:59", Value{}},
                        {"试用客户", "2024-03-15 08:00:00", Value{}},
                        {"待收款客户", "2024-03-15 10:00:00", Value{1500.5}},
                        {"正式客户", "2024-04-01 00:00:00", Value{}},
                        {"跟进中", "2024-02-29 23:59:59", Value{}}};
    // n gives each client a distinct name, c1 to c6. ?1 to ?4 bind the name, level, registration
    // time and owed amount, and Value{} stores NULL.
    int n = 0;
    for (const auto &r : rows)
        db.exec("INSERT INTO Client (UUID, ClientName, sLevel, INDATE, NoGetMoney) VALUES "
                "((SELECT ID FROM UserInfo WHERE ULOGIN = 'e'), ?1, ?2, ?3, ?4)",
                {"c" + std::to_string(++n), std::string(r.level), std::string(r.registered), r.owed});

    // Both bounds are plain dates. The rows registered on 2024-02-29 23:59:59 and 2024-04-01
    // 00:00:00 must fall outside them.
    auto orgs = call(db.db(), "GetOrgTj", {std::string("2024-03-01"), std::string("2024-03-31")});
    ASSERT_EQ(orgs.error, "");
    std::vector<std::string> names;
    for (const auto &c : orgs.table.columns)
        names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"OrgName", "zhl", "NoGetMoney"}));
    // One row per department: the new one first, then the seeded one.
    ASSERT_EQ(orgs.table.rows.size(), 2u);
    EXPECT_EQ(orgs.table.rows[0][0], Value{std::string("东区")});
    // The rate must come back as the double 33.33, that is 1 of 3 as a percentage rounded to
    // cents.
    EXPECT_EQ(orgs.table.rows[0][1], Value{33.33});
    EXPECT_EQ(orgs.table.rows[0][2], Value{1500.5});
    EXPECT_EQ(orgs.table.rows[1][1], Value{0.0}); // 管理部: nobody's clients

    // A one-digit month and day in the start date must parse like 2024-03-01.
    auto users = call(db.db(), "GetUserTj", {std::string("2024-3-1"), std::string("2024-03-31")});
    ASSERT_EQ(users.error, "");
    EXPECT_EQ(users.table.columns[0].name, "UName");
    ASSERT_EQ(users.table.rows.size(), 2u);
    EXPECT_EQ(users.table.rows[0][0], Value{std::string("east")});
    EXPECT_EQ(users.table.rows[0][1], Value{33.33});
    // February 30 does not exist, so the call must fail with a message instead of answering rows.
    EXPECT_NE(call(db.db(), "GetUserTj", {std::string("2024-02-30"), std::string("2024-03-31")}).error, "");
}

} // namespace
} // namespace qm::testing
