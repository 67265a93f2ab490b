#include <gtest/gtest.h>

#include "fresh_database.h"
#include "schema/pinyin.h"

namespace qm::testing {
namespace {

struct Case {
    const char *name;
    const char *initials;
};

// Boundaries of the GB2312 order and the characters around them.
const Case kNames[] = {
    {"张三", "ZS"},   {"李娜", "LN"},    {"欧阳修", "OYX"}, {"啊", "A"},  {"座", "Z"},
    {"芭", "B"},      {"擦", "C"},       {"蛾", "E"},       {"哈", "H"},  {"击", "J"},
    {"王小明", "WXM"}, {"Tom张", "Z"},   {"", ""},          {"亍", ""},   {"１２", ""},
};

TEST(PinyinInitials, FollowTheGb2312Order) {
    for (const auto &c : kNames)
        EXPECT_EQ(schema::pinyinInitials(c.name), c.initials) << c.name;
}

TEST(PinyinInitials, LookupTableCoversTheFirstLevel) {
    auto table = schema::firstLevelInitials();
    ASSERT_EQ(table.size(), 3755u);
    EXPECT_EQ(table.front(), (std::pair<std::string, char>{"啊", 'A'}));
    EXPECT_EQ(table.back(), (std::pair<std::string, char>{"座", 'Z'}));
}

// The database fills ClientLink.PY through its lookup table; it must agree
// with the C++ rule for every name.
TEST(PinyinInitials, DatabaseAgreesWithTheCode) {
    auto db = seededDatabase("pinyin");
    ASSERT_NE(db, nullptr);
    exec(*db, "INSERT INTO Client (UUID, ClientName) VALUES (1, 'c')");
    for (const auto &c : kNames) {
        if (!*c.name)
            continue;
        exec(*db, "INSERT INTO ClientLink (CID, SNAME) VALUES (1, ?1)", {std::string(c.name)});
        EXPECT_EQ(text(*db, "SELECT PY FROM ClientLink WHERE SNAME = ?1", {std::string(c.name)}),
                  c.initials)
            << c.name;
    }
}

} // namespace
} // namespace qm::testing
