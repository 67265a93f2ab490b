/*
 * Runs the registered procedures on SQLite test databases and checks their answers. The local call
 * helper looks a procedure up, lets its body write a packet, reopens the packet with PacketReader
 * and flattens every cell to text through a CellSink. Reals, and integers in Money or Float
 * columns, print with two decimals. Fixtures seed users with MD5 password digests, or departments,
 * users and clients. The tests then compare login matches, column types, conversion rates and
 * date-range limits against those rows.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "common/text_codec.h"
#include "fresh_database.h"
#include "procs/procs.h"
#include "schema/schema.h"

namespace qm::testing {
namespace {

using Table = std::vector<std::vector<std::string>>;

// Runs a procedure the way the service does and answers its rows.
Result<Table> call(Connection &c, std::string_view name, std::vector<Value> args,
                   std::vector<wire::Column> *columns = nullptr) {
    // An unknown name becomes an error result rather than a null pointer dereference.
    const procs::Procedure *proc = procs::find(name);
    if (!proc)
        return Error{"no procedure " + std::string(name)};
    wire::PacketWriter out;
    if (auto r = proc->body(c, args, out); !r)
        return r.error();
    auto packet = out.finish();
    // The finished packet is opened again, so the test reads exactly what a client would receive.
    auto reader = wire::PacketReader::open(packet);
    if (!reader)
        return reader.error();
    // Columns are copied out only when the caller passes somewhere to put them.
    if (columns)
        *columns = reader->columns();
    // Amounts and rates print with two decimals whichever way the engine
    // stored them.
    struct Sink : wire::CellSink {
        explicit Sink(const std::vector<wire::Column> &c) : columns(c) {}
        const std::vector<wire::Column> &columns;
        // Starts with one empty row. Each cell appends to the last row and endRow opens the next,
        // so one empty row is always left over at the end.
        Table rows{{}};
        void null() override { rows.back().emplace_back(); }
        void integer(std::int64_t v) override {
            // The cell's column index is the number of cells already in the row. For example, an
            // owed amount stored as the integer 1500 in a Money column prints as 1500.00 instead
            // of 1500.
            auto type = columns.at(rows.back().size()).type;
            if (type == wire::ColumnType::Money || type == wire::ColumnType::Float)
                return real(double(v));
            rows.back().push_back(std::to_string(v));
        }
        void real(double v) override {
            char buf[32];
            // Fixed two decimals let rates and amounts compare as strings such as 33.33 or 0.00,
            // whatever type the engine stored.
            std::snprintf(buf, sizeof buf, "%.2f", v);
            rows.back().emplace_back(buf);
        }
        void boolean(bool v) override { rows.back().push_back(v ? "1" : "0"); }
        void text(std::string_view v) override { rows.back().emplace_back(v); }
        // Byte cells become the marker <bytes>, so a table of strings can still hold them.
        void bytes(std::span<const std::uint8_t>) override { rows.back().emplace_back("<bytes>"); }
        void endRow() override { rows.emplace_back(); }
    } sink(reader->columns());
    if (auto r = reader->read(sink); !r)
        return r.error();
    // Drops the empty row opened after the last endRow. With no rows at all, this leaves an empty
    // table.
    sink.rows.pop_back();
    return sink.rows;
}

// find matches whole names only: a prefix, the empty string, a longer name or an unregistered name
// all give nullptr.
TEST(ProcedureRegistry, FindsNamesInAnyLetterCase) {
    for (const char *name : {"PP_Login", "pp_login", "GETORGTJ", "getUserTj"})
        EXPECT_NE(procs::find(name), nullptr) << name;
    for (const char *name : {"PP_Logi", "", "GetOrgTj2", "xp_cmdshell"})
        EXPECT_EQ(procs::find(name), nullptr) << name;
}

class Login : public ::testing::Test {
protected:
    void SetUp() override {
        db = seededDatabase(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_NE(db, nullptr);
        // UNAME is set equal to the login. Pwd holds the MD5 digest of the password as bytes, and
        // IsUse is bound exactly as given.
        auto add = [&](const char *login, std::int64_t isUse, const std::string &password) {
            auto d = hashBytesMd5(password);
            exec(*db, "INSERT INTO UserInfo (ULOGIN, UNAME, Pwd, IsUse) VALUES (?1, ?1, ?2, ?3)",
                 {std::string(login), wire::Bytes(d.begin(), d.end()), isUse});
        };
        // gone is disabled with IsUse 0. boss has IsUse 2 and is still expected to log in. wang
        // has a non-ASCII password, so its digest covers multi-byte text.
        add("gone", 0, "807219");
        add("boss", 2, "807219");
        add("wang", 1, "王小明1");
    }
    std::unique_ptr<sqlite::SqliteConnection> db;
};

TEST_F(Login, AnswersOneRowOnlyForAnEnabledUserWithTheRightPassword) {
    struct Case {
        const char *login;
        const char *password;
        std::size_t rows;
    };
    // Logins match regardless of case and trailing blanks. A password one character short fails. A
    // login containing quotes finds no user. Each case answers rows, never an error.
    const Case cases[] = {
        {"admin", "807219", 1},   {"ADMIN", "807219", 1},  {"Admin", "807219", 1},
        {"admin", "807218", 0},   {"admin", "", 0},        {"admin  ", "807219", 1}, // blanks as `=`
        {"nobody", "807219", 0},  {"gone", "807219", 0},   {"boss", "807219", 1},
        {"wang", "王小明1", 1},   {"wang", "王小明", 0},   {"", "", 0},
        {"admin' OR '1'='1", "x", 0},
    };
    for (const auto &c : cases) {
        auto r = call(*db, "PP_Login", {std::string(c.login), std::string(c.password)});
        ASSERT_TRUE(r.ok()) << r.error().message;
        EXPECT_EQ(r->size(), c.rows) << c.login << " / " << c.password;
    }
}

// Checks the names and packet types of all twelve columns in order. Cells are the sink's text, so
// IsAdmin reads as "1".
TEST_F(Login, RowCarriesTheTwelveColumnsTyped) {
    std::vector<wire::Column> columns;
    auto r = call(*db, "pp_login", {std::string("admin"), std::string("807219")}, &columns);
    ASSERT_TRUE(r.ok()) << r.error().message;
    using wire::ColumnType;
    std::vector<wire::Column> expected = {
        {"ID", ColumnType::Integer},          {"ULOGIN", ColumnType::Text},
        {"UNAME", ColumnType::Text},          {"OrgID", ColumnType::Integer},
        {"SRoleID", ColumnType::Integer},     {"RoleID", ColumnType::Integer},
        {"WSPASS", ColumnType::Text},         {"WSULOGIN", ColumnType::Text},
        {"IsAdmin", ColumnType::Integer},     {"IsSearchAll", ColumnType::Integer},
        {"IsSearchOrg", ColumnType::Integer}, {"IsUse", ColumnType::Integer}};
    EXPECT_EQ(columns, expected);
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ((*r)[0][1], "admin");
    EXPECT_EQ((*r)[0][2], "系统管理员");
    EXPECT_EQ((*r)[0][8], "1");
}

// PP_Login takes two arguments, so one argument alone must give a failed result.
TEST_F(Login, WrongArgumentCountIsAnError) {
    EXPECT_FALSE(call(*db, "PP_Login", {std::string("admin")}).ok());
}

// After the demo data is loaded, each user's row count follows IsUse: zero rows when it is "0",
// one row otherwise, all with the same password.
TEST(LoginAfterDemo, EveryEnabledDemoUserLogsInWithTheDefaultPassword) {
    auto db = seededDatabase("login-demo");
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(schema::demo(*db).ok());
    auto users = rows(*db, Statement{"SELECT ULOGIN, IsUse FROM UserInfo", {}, {}});
    ASSERT_GT(users.size(), 10u);
    for (const auto &u : users) {
        auto r = call(*db, "PP_Login", {u[0], std::string("807219")});
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r->size(), u[1] == "0" ? 0u : 1u) << u[0];
    }
}

// Three departments and their users; clients registered around the range
// 2024-03-01 .. 2024-03-31.
class ConversionRate : public ::testing::Test {
protected:
    // Three departments with one user each. The user in the third department never gets clients.
    void SetUp() override {
        db = seededDatabase(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_NE(db, nullptr);
        for (const char *org : {"东区", "西区", "空部门"})
            exec(*db, "INSERT INTO xOrg (OrgName) VALUES (?1)", {std::string(org)});
        addUser("east", "东区");
        addUser("west", "西区");
        addUser("idle", "空部门");
    }
    // The user's OrgID is found through a subquery on the department name.
    void addUser(const std::string &name, const std::string &org) {
        exec(*db, "INSERT INTO UserInfo (ULOGIN, UNAME, OrgID) VALUES (?1, ?1, (SELECT ID FROM "
                  "xOrg WHERE OrgName = ?2))",
             {name, org});
    }
    // m_serial keeps client names unique across calls. An owed amount of 0 is stored as NULL
    // rather than 0.
    void addClients(const std::string &owner, const std::string &level, int n,
                    const std::string &registered = "2024-03-15 10:00:00", double owed = 0) {
        for (int i = 0; i < n; ++i)
            exec(*db, "INSERT INTO Client (UUID, ClientName, sLevel, INDATE, NoGetMoney) VALUES "
                      "((SELECT ID FROM UserInfo WHERE ULOGIN = ?1), ?2, ?3, ?4, ?5)",
                 {owner, owner + level + std::to_string(++m_serial), level, registered,
                  owed > 0 ? Value{owed} : Value{}});
    }
    // On failure it records a test failure and returns an empty table. A caller that indexes with
    // at() then throws instead of reading past the end.
    Table run(const char *proc, const char *from = "2024-03-01", const char *to = "2024-03-31") {
        auto r = call(*db, proc, {std::string(from), std::string(to)});
        EXPECT_TRUE(r.ok()) << r.error().message;
        return r.ok() ? *r : Table{};
    }
    std::unique_ptr<sqlite::SqliteConnection> db;
    int m_serial = 0;
};

TEST_F(ConversionRate, DividesConvertedByPipelineRoundedToCents) {
    // east: 1 converted of 3 in the pipeline -> 33.33; west: 1 of 32 -> 3.125 -> 3.13.
    addClients("east", "正式客户", 1);
    addClients("east", "跟进中", 1);
    addClients("east", "试用客户", 1);
    addClients("east", "待收款客户", 1, "2024-03-15 10:00:00", 1500.5);
    // Four clients of a further level leave east's 1 of 3 unchanged, so that level counts neither
    // as converted nor as pipeline.
    addClients("east", "暂停合作", 4);
    addClients("west", "正式客户", 1);
    addClients("west", "跟进中", 31);
    addClients("west", "待收款客户", 1, "2024-03-15 10:00:00", 99.5);

    std::vector<wire::Column> columns;
    auto orgs = call(*db, "GetOrgTj", {std::string("2024-03-01"), std::string("2024-03-31")},
                     &columns);
    ASSERT_TRUE(orgs.ok()) << orgs.error().message;
    std::vector<wire::Column> expected = {{"OrgName", wire::ColumnType::Text},
                                          {"zhl", wire::ColumnType::Float},
                                          {"NoGetMoney", wire::ColumnType::Money}};
    // The rate is typed Float and the owed amount Money, so both print with two decimals through
    // the sink.
    EXPECT_EQ(columns, expected);
    // By pinyin: dong, guan, kong, xi.
    Table wanted = {{"东区", "33.33", "1500.50"},
                    {"管理部", "0.00", "0.00"},
                    {"空部门", "0.00", "0.00"},
                    {"西区", "3.13", "99.50"}};
    EXPECT_EQ(*orgs, wanted);

    auto users = run("GetUserTj");
    std::map<std::string, std::string> rate;
    for (const auto &row : users)
        rate[row[0]] = row[1];
    EXPECT_EQ(rate["east"], "33.33");
    EXPECT_EQ(rate["west"], "3.13");
    EXPECT_EQ(rate["idle"], "0.00");
    // The seeded admin user is listed under its UNAME with rate 0.00 though it owns no clients.
    // Users without clients still appear, four in all.
    EXPECT_EQ(rate["系统管理员"], "0.00");
    EXPECT_EQ(users.size(), 4u);
}

// Converted clients with nothing in the pipeline leave a zero divisor, and the rate is 0.00 rather
// than an error.
TEST_F(ConversionRate, IsZeroWithoutPipelineEvenWithConvertedClients) {
    addClients("east", "正式客户", 3);
    EXPECT_EQ(run("GetOrgTj").at(0), (std::vector<std::string>{"东区", "0.00", "0.00"}));
}

TEST_F(ConversionRate, RangeRunsFromTheStartOfTheFirstToTheEndOfTheLastDay) {
    struct Case {
        const char *registered;
        bool counted;
    };
    const Case cases[] = {
        {"2024-02-29 23:59:59", false}, {"2024-03-01 00:00:00", true},
        {"2024-03-31 23:59:59", true},  {"2024-04-01 00:00:00", false},
        {"2024-03-31", true},
    };
    for (const auto &c : cases) {
        // Each case starts from no clients, with one pipeline client in range. The rate is 1 of 1
        // = 100.00 when the converted client's time falls in range, and 0.00 otherwise.
        exec(*db, "DELETE FROM Client");
        addClients("east", "跟进中", 1);
        addClients("east", "正式客户", 1, c.registered);
        EXPECT_EQ(run("GetOrgTj").at(0).at(1), c.counted ? "100.00" : "0.00") << c.registered;
    }
}

TEST_F(ConversionRate, RefusesTextsThatAreNoDates) {
    // Each bad text fails both as the start date of GetOrgTj and as the end date of GetUserTj.
    for (const char *bad : {"", "2024-13-01", "2024-02-30", "yesterday", "2024/03/01"}) {
        EXPECT_FALSE(call(*db, "GetOrgTj", {std::string(bad), std::string("2024-03-31")}).ok())
            << bad;
        EXPECT_FALSE(call(*db, "GetUserTj", {std::string("2024-03-01"), std::string(bad)}).ok())
            << bad;
    }
    // One-digit months and days are dates too.
    EXPECT_TRUE(call(*db, "GetOrgTj", {std::string("2024-3-1"), std::string("2024-3-31")}).ok());
}

} // namespace
} // namespace qm::testing
