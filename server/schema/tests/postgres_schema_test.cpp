// The schema, seed rows, rules and demo data on PostgreSQL, from the same
// description as on SQLite. Guards against: names folded to lower case,
// identity columns that hand out an id given explicitly, case-sensitive
// uniqueness, rules that a trigger written for SQLite would not enforce.

#include <gtest/gtest.h>

#include "postgres_database.h"

namespace qm::testing {
namespace {

TEST(PgSchema, HoldsTheSeedRowsUnderTheModelsNames) {
    PgSeeded db;
    ASSERT_TRUE(db.ok());
    struct Case {
        const char *sql;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"SELECT COUNT(*) FROM xFunc WHERE ID BETWEEN 1 AND 17", 17},
        {"SELECT IV FROM xSetting WHERE SN = 'maxrec'", 1000},
        {"SELECT COUNT(*) FROM xSetting", 5},
        {"SELECT COUNT(*) FROM xCstFld WHERE TID = 2 AND Col = 'fld10'", 1},
        {"SELECT COUNT(DISTINCT SN) FROM xDict", 5},
        {"SELECT COUNT(*) FROM xPinyin", 3755},
        {"SELECT COUNT(*) FROM UserInfo WHERE ULOGIN = 'ADMIN' AND length(Pwd) > 16 AND IsUse = 1 "
         "AND OrgID = (SELECT ID FROM xOrg)",
         1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(db.count(c.sql), c.expected) << c.sql;
    // The catalogue answers the model's spelling, which the translator and
    // the result columns use.
    auto tables = db.db().describe();
    ASSERT_TRUE(tables.ok());
    bool found = false;
    for (const auto &t : *tables)
        if (t.name == "vClientLink")
            for (const auto &c : t.columns)
                found = found || c.name == "FLD11";
    EXPECT_TRUE(found);
}

TEST(PgSchema, UniqueNamesIgnoreLetterCaseAndTrailingBlanks) {
    PgSeeded db;
    ASSERT_TRUE(db.ok());
    db.exec("INSERT INTO Client (UUID, ClientName) VALUES (1, 'Acme')");
    db.exec("INSERT INTO ClientLink (CID, SNAME) VALUES (1, 'Tom')");
    db.exec("INSERT INTO xRole (RoleName) VALUES ('Sales')");
    db.exec("INSERT INTO xDict (SN, SV) VALUES ('L', 'Gold')");
    const char *refused[] = {
        "INSERT INTO Client (UUID, ClientName) VALUES (1, 'ACME')",
        "INSERT INTO Client (UUID, ClientName) VALUES (1, 'acme  ')",
        "INSERT INTO ClientLink (CID, SNAME) VALUES (1, 'tom')",
        "INSERT INTO xRole (RoleName) VALUES ('SALES')",
        "INSERT INTO xDict (SN, SV) VALUES ('l', 'gold')",
        "INSERT INTO xDict (SN, SV) VALUES ('L ', 'Gold ')",
        "INSERT INTO UserInfo (ULOGIN, UNAME) VALUES ('Admin', 'x')",
        "INSERT INTO xOrg (OrgName) VALUES ('管理部')",
    };
    for (const char *sql : refused)
        EXPECT_FALSE(db.run(sql).ok()) << sql;
    db.exec("INSERT INTO Client (UUID, ClientName) VALUES (1, 'Other')");
    // Another client's contact may have the name.
    db.exec("INSERT INTO ClientLink (CID, SNAME) SELECT ID, 'TOM' FROM Client WHERE ClientName = 'Other'");
}

TEST(PgSchema, DeletingAClientDeletesEverythingAboutItAndReferredRowsAreKept) {
    PgSeeded db;
    ASSERT_TRUE(db.ok());
    db.exec("INSERT INTO Client (UUID, ClientName) VALUES (1, 'Acme')");
    db.exec("INSERT INTO ClientLink (CID, SNAME) VALUES (1, '张三')");
    db.exec("INSERT INTO ClientRec (CID, sTitle) VALUES (1, '电话')");
    db.exec("INSERT INTO ClientSale (CID, sMoney) VALUES (1, 12.5)");
    db.exec("INSERT INTO ClientShare (CID, UUID) VALUES (1, 1)");
    db.exec("INSERT INTO ClientFav (CID, SUID) VALUES (1, 1)");
    db.exec("INSERT INTO ClientChg (CID, DOUSER) VALUES (1, 'a')");
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM vClientLink WHERE FLD11 = 'zs'"), 1); // pinyin initials
    // The owner is referred to by a client, the department by the owner.
    EXPECT_FALSE(db.run("DELETE FROM UserInfo WHERE ID = 1").ok());
    EXPECT_FALSE(db.run("DELETE FROM xOrg").ok());
    db.exec("DELETE FROM Client WHERE ID = 1");
    for (const char *t : {"ClientLink", "ClientRec", "ClientSale", "ClientShare", "ClientFav",
                          "ClientChg"})
        EXPECT_EQ(db.count(std::string("SELECT COUNT(*) FROM ") + t), 0) << t;
    db.exec("DELETE FROM UserInfo WHERE ID = 1");
}

TEST(PgSchema, DemoDataMatchesSqlitesAndContinuesAfterTheSharedOwner) {
    PgSeeded db;
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(schema::demo(db.db()).ok());
    // Figures of the same data set on SQLite: the generator is seeded.
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM Client"), 3000);
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM ClientLink"), 6017);
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM ClientRec"), 8934);
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM ClientSale"), 2227);
    EXPECT_EQ(db.count("SELECT SUM(NoGetMoney) FROM Client"), 13400300);
    db.exec("INSERT INTO UserInfo (ULOGIN, UNAME) VALUES ('new', 'New')");
    EXPECT_EQ(db.count("SELECT ID FROM UserInfo WHERE ULOGIN = 'new'"), 148);
}

} // namespace
} // namespace qm::testing
