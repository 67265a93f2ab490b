#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "fresh_database.h"
#include "schema/schema.h"

namespace qm::testing {
namespace {

const char *kTables[] = {"xOrg",      "xRole",      "xSRole",    "UserInfo", "Client",
                         "ClientLink", "ClientRec", "ClientSale", "ClientShare", "ClientChg",
                         "ClientFav", "xRoleFunc",  "xSRoleD",   "xSql",     "xLog",
                         "SMsLog"};

// Every row of every demo table, as text, in key order.
std::string dump(Connection &c) {
    std::string out;
    for (const char *t : kTables) {
        for (const auto &row : rows(c, Statement{std::string("SELECT * FROM ") + t +
                                                     " ORDER BY 1, 2", {}, {}})) {
            for (const auto &cell : row)
                out += cell + "\t";
            out += "\n";
        }
    }
    return out;
}

TEST(Demo, IsDeterministicAndConsistent) {
    std::string dumps[2];
    for (int i = 0; i < 2; ++i) {
        auto db = seededDatabase("demo" + std::to_string(i));
        ASSERT_NE(db, nullptr);
        auto start = std::chrono::steady_clock::now();
        auto r = schema::demo(*db);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_TRUE(r.ok()) << r.error().message;
        std::printf("demo data made in %.2f s\n", seconds);
        dumps[i] = dump(*db);

        if (i > 0)
            continue;
        struct Check {
            const char *what;
            const char *sql;
            std::int64_t expected;
        };
        const Check checks[] = {
            {"clients", "SELECT COUNT(*) FROM Client", 3000},
            {"outstanding amount on every 待收款客户",
             "SELECT COUNT(*) FROM Client WHERE sLevel = '待收款客户' AND "
             "NOT IFNULL(NoGetMoney, 0) > 0", 0},
            {"outstanding amount only there",
             "SELECT COUNT(*) FROM Client WHERE sLevel <> '待收款客户' AND NoGetMoney IS NOT NULL",
             0},
            {"levels from the dictionary",
             "SELECT COUNT(*) FROM Client WHERE sLevel NOT IN (SELECT SV FROM xDict WHERE SN = "
             "'客户等级')", 0},
            {"every client has a contact",
             "SELECT COUNT(*) FROM Client WHERE ID NOT IN (SELECT CID FROM ClientLink)", 0},
            {"mobiles are 11 digits starting with 1",
             "SELECT COUNT(*) FROM ClientLink WHERE length(Phone) <> 11 OR Phone NOT GLOB "
             "'1[0-9]*'", 0},
            {"LDATE is the last follow-up",
             "SELECT COUNT(*) FROM Client c WHERE IFNULL(LDATE, '') <> IFNULL((SELECT MAX(sTime) "
             "FROM ClientRec r WHERE r.CID = c.ID), '')", 0},
            {"nothing registered in the future",
             "SELECT COUNT(*) FROM Client WHERE INDATE > strftime('%Y-%m-%d %H:%M:%S', 'now', "
             "'localtime')", 0},
            {"owners exist", "SELECT COUNT(*) FROM Client WHERE UUID NOT IN (SELECT ID FROM "
                             "UserInfo)", 0},
            {"the shared owner 147", "SELECT COUNT(*) FROM UserInfo WHERE ID = 147", 1},
            {"departments", "SELECT COUNT(*) FROM xOrg", 6},
            {"every contact has initials",
             "SELECT COUNT(*) FROM ClientLink WHERE IFNULL(PY, '') = ''", 0},
        };
        for (const auto &c : checks)
            EXPECT_EQ(count(*db, c.sql), c.expected) << c.what;
        EXPECT_GT(count(*db, "SELECT COUNT(*) FROM ClientRec"), 5000);
        EXPECT_GT(count(*db, "SELECT COUNT(*) FROM ClientSale"), 500);
    }
    EXPECT_EQ(dumps[0], dumps[1]);
}

} // namespace
} // namespace qm::testing
