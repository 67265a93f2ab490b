// Whether a user sees few clients (the plan his lists get) and how often the
// cache counts again: on a database made as `qmserver init` makes it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "backends/sqlite/sqlite_database.h"
#include "schema/schema.h"
#include "service/principal.h"
#include "tsql/sqlite_functions.h"

namespace qm {
namespace {

// Builds a fresh SQLite database per test, with 2,000 clients all owned by user 2.
class PrincipalSight : public ::testing::Test {
protected:
    void SetUp() override {
        const auto dir = std::filesystem::path(QM_TEST_TMP) / "principal";
        std::filesystem::create_directories(dir);
        const std::string path = (dir / "sight.sqlite").string();
        // Removes the database and the WAL and shared-memory side files that an earlier run left
        // behind, so init starts from nothing.
        for (const char *suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(path + suffix);
        sqlite::DatabaseOptions options;
        options.path = path;
        options.onOpen = registerSqliteFunctions;
        auto db = sqlite::SqliteDatabase::open(options);
        ASSERT_TRUE(db) << db.error().message;
        m_db = std::move(*db);
        auto lease = m_db->acquire();
        ASSERT_TRUE(lease);
        // Default init options create the tables the inserts below fill.
        ASSERT_TRUE(schema::init(**lease, schema::InitOptions{}));
        // 2,000 clients of seller 2 in department 2, 10 of them shared with user 4;
        // search role 1 covers seller 2.
        for (const char *sql : {
                 "INSERT INTO xOrg (ID, OrgName) VALUES (2, 'd2'), (3, 'd3')",
                 "INSERT INTO UserInfo (ID, ULOGIN, UNAME, OrgID) VALUES (2, 's2', 's2', 2), (3, 's3', 's3', 3), "
                 "(4, 's4', 's4', 3)",
                 "INSERT INTO xSRole (ID, SRoleName) VALUES (1, 'r1')",
                 "INSERT INTO xSRoleD (SRoleID, UUID) VALUES (1, 2)",
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                 "INSERT INTO Client (UUID, ClientName, INDATE) SELECT 2, 'c' || i, '2024-01-01' FROM n",
                 "INSERT INTO ClientShare (CID, UUID) SELECT ID, 4 FROM Client WHERE ID <= 10",
             }) {
            // Each statement runs with no parameters; a failing one stops SetUp and shows its SQL
            // with the error text.
            auto r = (*lease)->execute(Statement{sql, {}, {}}, nullptr);
            ASSERT_TRUE(r) << sql << ": " << r.error().message;
        }
    }

    std::unique_ptr<sqlite::SqliteDatabase> m_db;
};

// Builds a non-administrator. Only the id, department, search role and department flag vary
// between cases, and isUse is set to 1.
Principal user(std::int64_t id, std::int64_t org, std::int64_t searchRole, bool department = false) {
    Principal p;
    p.id = id;
    p.orgId = org;
    p.searchRoleId = searchRole;
    p.isSearchOrg = department;
    p.isUse = 1;
    return p;
}

// 2,000 of 2,000 clients: sqrt(1000 * 2000) = 1,414 is the most that is few.
TEST_F(PrincipalSight, FewClientsAreTheThousandsAnIndexWalkWouldReadPast) {
    Principal admin = user(1, 1, 0);
    admin.isAdmin = true;
    Principal all = user(3, 3, 0);
    all.isSearchAll = true;
    // Expected counts: the owner, search role 1 and department 2 each reach all 2,000, above
    // 1,414. Users 3 and 4 in department 3 own none, so that department and user 3 see nothing,
    // and user 4 sees only his 10 shared clients. The administrator and the see-all user have no
    // limit, so they are never few.
    const struct {
        const char *who;
        Principal principal;
        bool few;
    } cases[] = {
        {"the seller who owns them", user(2, 2, 0), false},
        {"a seller with none", user(3, 3, 0), true},
        {"a seller with ten shared", user(4, 3, 0), true},
        {"a search role covering the owner", user(3, 3, 1), false},
        {"the owner's department", user(3, 2, 0, true), false},
        {"another department", user(4, 3, 0, true), true},
        {"the administrator (no limit)", admin, false},
        {"a user who sees all (no limit)", all, false},
    };
    auto lease = m_db->acquire();
    ASSERT_TRUE(lease);
    for (const auto &c : cases) {
        auto few = seesFewClients(**lease, c.principal);
        ASSERT_TRUE(few) << c.who << ": " << few.error().message;
        EXPECT_EQ(*few, c.few) << c.who;
    }
}

TEST(PrincipalCacheSizing, CountsAgainOnlyWhenTheSightChangesOrTheCountIsOld) {
    // A zero reload age loads the principal on every get, while the one-hour count age keeps the
    // earlier count unless what he sees changes.
    PrincipalCache cache(std::chrono::seconds(0), std::chrono::hours(1));
    Principal loaded = user(5, 2, 0);
    int sized = 0;
    auto get = [&] {
        auto p = cache.get(
            1, 5, [&]() -> Result<std::optional<Principal>> { return std::optional<Principal>(loaded); },
            [&](const Principal &) -> Result<bool> {
                ++sized;
                return true;
            });
        EXPECT_TRUE(p && *p);
        return p && *p ? (*p)->fewClients : false;
    };
    // The first get counts once, and the sizer's true becomes fewClients.
    EXPECT_TRUE(get());
    EXPECT_TRUE(get()); // reloaded (age 0), not counted again
    EXPECT_EQ(sized, 1);
    loaded.searchRoleId = 7; // another search role: other clients
    get();
    // The new search role alone triggers a second count.
    EXPECT_EQ(sized, 2);
    loaded.functions[1] = 7; // rights don't change what he sees
    get();
    EXPECT_EQ(sized, 2);

    // With a zero count age as well, both gets count again, taking sized from 2 to 4 whatever the
    // sight.
    PrincipalCache old(std::chrono::seconds(0), std::chrono::seconds(0));
    for (int i = 0; i < 2; ++i)
        (void)old.get(
            1, 5, [&]() -> Result<std::optional<Principal>> { return std::optional<Principal>(loaded); },
            [&](const Principal &) -> Result<bool> {
                ++sized;
                return false;
            });
    EXPECT_EQ(sized, 4);

    // A count that fails only costs the plan: the user is served with the plain limit.
    PrincipalCache failing;
    // A default-constructed cache. The count's error is not passed on: the principal still comes
    // back, with fewClients false.
    auto p = failing.get(
        1, 5, [&]() -> Result<std::optional<Principal>> { return std::optional<Principal>(loaded); },
        [](const Principal &) -> Result<bool> { return Error{"database is locked"}; });
    ASSERT_TRUE(p && *p);
    EXPECT_FALSE((*p)->fewClients);
}

} // namespace
} // namespace qm
