/*
 * Checks schema::demo on fresh SQLite files made by seededDatabase. The first test builds the
 * default data set twice, each in its own file, and compares full text dumps of both to show the
 * builds match, then checks rules across tables on the first copy only. The second test builds
 * 25,000 clients and checks the proportions, that the indexes and statistics exist after the rows,
 * and that the trigram table finds what a LIKE scan finds. Reads go through the count and rows
 * helpers of fresh_database, which record a failure and answer -1 or nothing rather than stop the
 * test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "fresh_database.h"
#include "schema/schema.h"

namespace qm::testing {
namespace {

// The tables the dump walks. A table missing from this list takes no part in the comparison of the
// two builds.
const char *kTables[] = {"xOrg",      "xRole",      "xSRole",    "UserInfo", "Client",
                         "ClientLink", "ClientRec", "ClientSale", "ClientShare", "ClientChg",
                         "ClientFav", "xRoleFunc",  "xSRoleD",   "xSql",     "xLog",
                         "SMsLog"};

// Every row of every demo table, as text, in key order.
std::string dump(Connection &c) {
    std::string out;
    for (const char *t : kTables) {
        // Ordering by the first two columns makes the text independent of the order in which the
        // rows were stored.
        for (const auto &row : rows(c, Statement{std::string("SELECT * FROM ") + t +
                                                     " ORDER BY 1, 2", {}, {}})) {
            // Each cell ends with a tab and each row with a newline. Nulls come back from rows as
            // empty text, so they still hold their own place.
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
        // Each round gets its own file ("demo0", "demo1"). The second build therefore starts from
        // the same seeded state and does not add to the first.
        auto db = seededDatabase("demo" + std::to_string(i));
        ASSERT_NE(db, nullptr);
        // The time is only printed, never asserted.
        auto start = std::chrono::steady_clock::now();
        auto r = schema::demo(*db);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_TRUE(r.ok()) << r.error().message;
        std::printf("demo data made in %.2f s\n", seconds);
        dumps[i] = dump(*db);

        // The consistency checks run on the first build only. The second build exists only for the
        // comparison of dumps at the end.
        if (i > 0)
            continue;
        struct Check {
            const char *what;
            const char *sql;
            std::int64_t expected;
        };
        // Most checks count the rows that break a rule, so 0 means the rule holds. The exceptions
        // are the totals: 3000 clients, exactly one user with ID 147, and six departments. The
        // future check compares INDATE with the local clock at test time.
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
        // count answers -1 when a query fails. That matches no expected value here, so a broken
        // query shows up as a mismatch naming its check.
        for (const auto &c : checks)
            EXPECT_EQ(count(*db, c.sql), c.expected) << c.what;
        // These are lower bounds only; the exact numbers of follow-ups and sales are not pinned in
        // this test.
        EXPECT_GT(count(*db, "SELECT COUNT(*) FROM ClientRec"), 5000);
        EXPECT_GT(count(*db, "SELECT COUNT(*) FROM ClientSale"), 500);
    }
    // Equal dumps mean both builds put the same rows, cell for cell, into every table listed in
    // kTables.
    EXPECT_EQ(dumps[0], dumps[1]);
}

// A larger company: more clients than one brand word per name can name, the
// same proportions, every index made again after the rows, and the trigram
// index holding what the rows hold.
TEST(Demo, ALargerCompanyKeepsItsProportionsAndIndexes) {
    auto db = seededDatabase("demo-large");
    ASSERT_NE(db, nullptr);
    schema::DemoOptions options;
    // With 25,000 clients, the shares check expects 500 (one in 50) and the favourites check
    // expects 1000 (one in 25).
    options.clients = 25000;
    auto r = schema::demo(*db, options);
    ASSERT_TRUE(r.ok()) << r.error().message;
    struct Check {
        const char *what;
        const char *sql;
        std::int64_t expected;
    };
    // The index check counts four names in sqlite_schema, so each named index or trigger must
    // exist after the load. The statistics check reads sqlite_stat1, which SQLite fills only once
    // statistics have been gathered.
    const Check checks[] = {
        {"clients", "SELECT COUNT(*) FROM Client", 25000},
        {"names are unique", "SELECT COUNT(DISTINCT ClientName) FROM Client", 25000},
        {"shares, 1 in 50", "SELECT COUNT(*) FROM ClientShare", 500},
        {"favourites, 1 in 25", "SELECT COUNT(*) FROM ClientFav", 1000},
        {"transfers", "SELECT COUNT(*) FROM ClientChg", 333},
        {"every client has a contact",
         "SELECT COUNT(*) FROM Client WHERE ID NOT IN (SELECT CID FROM ClientLink)", 0},
        {"every contact has initials", "SELECT COUNT(*) FROM ClientLink WHERE IFNULL(PY, '') = ''", 0},
        {"LDATE is the last follow-up",
         "SELECT COUNT(*) FROM Client c WHERE IFNULL(LDATE, '') <> IFNULL((SELECT MAX(sTime) "
         "FROM ClientRec r WHERE r.CID = c.ID), '')", 0},
        {"the indexes are back",
         "SELECT COUNT(*) FROM sqlite_schema WHERE name IN ('ux_Client_ClientName', "
         "'ix_ClientLink_Phone', 'cx_Client_UUID_INDATE_sLevel_NoGetMoney', 'ClientLink_trigram_ins')", 4},
        {"the statistics are there", "SELECT COUNT(*) > 0 FROM sqlite_stat1", 1},
    };
    for (const auto &c : checks)
        EXPECT_EQ(count(*db, c.sql), c.expected) << c.what;
    // On SQLite, length counts characters of a text value. So a name longer than 14 characters
    // counts as one of the longer, two-word names.
    EXPECT_GT(count(*db, "SELECT COUNT(*) FROM Client WHERE length(ClientName) > 14"), 0)
        << "names of two brand words";
    // The FTS5 column filter {Phone Tel} limits the trigram match to those two columns. The count
    // must equal that of a LIKE scan over the same columns, so every row loaded before the index
    // was rebuilt is in it.
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM ClientLink_trigram WHERE ClientLink_trigram MATCH "
                         "'{Phone Tel}: \"1380\"'"),
              count(*db, "SELECT COUNT(*) FROM ClientLink WHERE Phone LIKE '%1380%' OR Tel LIKE '%1380%'"));
}

} // namespace
} // namespace qm::testing
