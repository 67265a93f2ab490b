// The rewrites that let indexes serve (emitter_rewrites.cpp) give the rows the
// statements give as they stand, on the cases where a range or a narrowing
// could go wrong: the edges of a day, a week (Saturday to Sunday) and a month
// around the current date, nulls; LIKE patterns with [sets], '_', letters in
// either case, quotes, backslashes and patterns too short for trigrams. Built
// for both engines, as translate_run_test.cpp.

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "fixture.h"

namespace qm::tsql::testing {
namespace {

// Every row of the last statement, one text per row.
std::vector<std::string> rows(Fixture &fx, const std::string &tsql, bool rewrites) {
    auto out = fx.run(tsql, rewrites);
    EXPECT_EQ(out.error, "") << tsql;
    std::vector<std::string> texts;
    for (const auto &row : out.rows) {
        std::string line;
        for (const auto &v : row)
            line += show(v) + "|";
        texts.push_back(line);
    }
    return texts;
}

// The SQL the translator prints for the first statement of `tsql`.
std::string printed(Fixture &fx, const std::string &tsql) {
    auto batch = fx.translator().translate(tsql);
    EXPECT_TRUE(batch.ok()) << tsql;
    return batch ? std::get<Statement>(batch->items.at(0)).sql : std::string();
}

// Local midnight `days` from today, as text, and the day of the week.
std::tm dayOf(int days) {
    std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    today.tm_mday += days;
    today.tm_hour = 12; // mktime normalises the date; noon keeps it clear of DST changes
    std::mktime(&today);
    return today;
}

std::string text(const std::tm &t, const char *time) {
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &t);
    return std::string(buf) + time;
}

TEST(Rewrites, DateRangesGiveTheRowsOfDatediff) {
    Fixture fx;
    const std::tm today = dayOf(0);
    const int sunday = -today.tm_wday; // SQL Server's weeks start on Sunday
    const int firstOfMonth = 1 - today.tm_mday;
    int firstOfNextMonth = 1;
    while (dayOf(firstOfNextMonth).tm_mon == today.tm_mon)
        ++firstOfNextMonth;
    // (days from today, time of day) of every edge that a range could get wrong.
    const std::vector<std::pair<int, const char *>> edges = {
        {0, " 00:00:00"},           {0, " 23:59:59"},           {-1, " 23:59:59"},
        {1, " 00:00:00"},           {sunday, " 00:00:00"},      {sunday - 1, " 23:59:59"},
        {sunday + 6, " 23:59:59"},  {sunday + 7, " 00:00:00"},  {firstOfMonth, " 00:00:00"},
        {firstOfMonth - 1, " 23:59:59"}, {firstOfNextMonth - 1, " 23:59:59"},
        {firstOfNextMonth, " 00:00:00"},
    };
    int id = 100;
    for (const auto &[days, time] : edges) {
        const std::string at = text(dayOf(days), time);
        fx.exec("INSERT INTO Client (ID, UUID, ClientName, INDATE, LDATE, NextDate) VALUES (" +
                std::to_string(id) + ", 1, 'edge " + std::to_string(id) + "', '" + at + "', '" + at +
                "', '" + at.substr(0, 10) + "')");
        ++id;
    }
    fx.exec("INSERT INTO Client (ID, UUID, ClientName, INDATE, LDATE, NextDate) VALUES (200, 1, 'no dates', "
            "NULL, NULL, NULL)");

    int matched = 0;
    for (const char *part : {"DAY", "WEEK", "MONTH"}) {
        for (const char *column : {"LDATE", "NextDate", "INDATE"}) {
            const std::string call = std::string("DATEDIFF(") + part + ",";
            for (const std::string &datediff : {call + column + ",GetDate())", call + "GetDate()," + column + ")"}) {
                const std::string list = "SELECT TOP 1000 ID FROM vClient WHERE 1=1 AND " + datediff + "=0 Order By ID";
                const std::string count = "SELECT COUNT(*) FROM vClient WHERE 1=1 AND " + datediff + "=0";
                auto rewritten = rows(fx, list, true);
                EXPECT_EQ(rewritten, rows(fx, list, false)) << list;
                EXPECT_EQ(rows(fx, count, true), rows(fx, count, false)) << count;
                // The range among other conditions, under an OR, on the table, with TOP.
                for (const std::string &shape : {
                         "SELECT TOP 2 ID FROM vClient WHERE (UUID=1 OR ID IN (SELECT CID FROM ClientShare)) AND "
                         "$=0 AND ClientName LIKE 'edge%' Order By ID DESC",
                         "SELECT ID FROM vClient WHERE $=0 OR ID=200 Order By ID",
                         "SELECT c.ID FROM Client c WHERE c.ID > 103 AND $=0 Order By c.ID",
                         "SELECT ID FROM vClient v WHERE NOT ($=0) Order By ID",
                     }) {
                    std::string sql = shape;
                    sql.replace(sql.find('$'), 1, datediff);
                    EXPECT_EQ(rows(fx, sql, true), rows(fx, sql, false)) << sql;
                }
                EXPECT_EQ(printed(fx, list).find("DATEDIFF"), std::string::npos) << list;
                // SQLite also takes a week's or a month's keys from the column's index.
                const bool narrowed = printed(fx, list).find(R"( IN (SELECT "ID" FROM "Client" WHERE)") !=
                                      std::string::npos;
                EXPECT_EQ(narrowed, kEngine == Dialect::SQLite && std::string(part) != "DAY") << list;
                EXPECT_EQ(printed(fx, count).find(" IN (SELECT"), std::string::npos) << count;
                matched += !rewritten.empty();
            }
        }
    }
    EXPECT_EQ(matched, 18); // every range holds some of the edges
    // Another number than 0 keeps its DATEDIFF, also after the 0 was cached.
    const std::string one = "SELECT ID FROM vClient WHERE DATEDIFF(DAY,LDATE,GetDate())=1 Order By ID";
    EXPECT_EQ(rows(fx, one, true), rows(fx, one, false));
    EXPECT_FALSE(rows(fx, one, true).empty()); // yesterday 23:59:59
}

TEST(Rewrites, TrigramNarrowingKeepsTheRowsOfLike) {
    Fixture fx;
    fx.exec("INSERT INTO Client (ID, UUID, ClientName, FLD1) VALUES (300, 1, 'Acme 1380 Trading', 'x'), "
            "(301, 2, '上海张三丰贸易', NULL), (302, 3, 'abc_1380', 'ABC_13'), (303, 1, 'X[1]380 Ltd', '')");
    fx.exec("INSERT INTO ClientLink (ID, CID, SNAME, Phone, Tel, Fax, QQ, HomeTel, Nick, sMemo) VALUES "
            "(300, 300, '张三丰', '13800001111', '0571-13801', 'a\\1380', '1381380', NULL, 'ABC_13', 'say \"hi\"'), "
            "(301, 301, 'Zhang', '13912345678', '', '', '', '1380', 'zsf', NULL), "
            "(302, 302, '李四', NULL, 'TEL-1380', NULL, '991380', '', '', 'x1380y'), "
            "(303, 303, 'Bob', '02013800', '', '', '', '', 'bob', '')");
    // The pinyin trigger filled PY ("ZSF" for 张三丰), which vClientLink shows as FLD11.
    const std::vector<std::string> patterns = {
        "%1380%", "%138_%", "%[1]380%", "%[^0]380%", "%ABC%",   "%abc_13%", "%张三丰%", "%张三%",
        "1380%",  "%1380",  "%13%80%",  "%\"hi\"%",  "%\\138%", "%",        "%[%",      "abc[",
        "%zsf%",  "%XYZW%", "%tel-%",   "%三丰贸%",
    };
    const std::vector<std::string> shapes = {
        "SELECT ID FROM ClientLink WHERE Tel LIKE '$' OR Fax LIKE '$' OR Phone LIKE '$' OR HomeTel LIKE '$' "
        "OR QQ LIKE '$' Order By ID",
        "SELECT ID, SNAME FROM vClientLink WHERE ClientName LIKE '$' OR Phone LIKE '$' OR FLD11 LIKE '$' OR "
        "SNAME LIKE '$' OR Nick LIKE '$' Order By ID, SNAME",
        "SELECT TOP 1000 * FROM vClient WHERE 1=1 AND ID IN (SELECT ID FROM vClientLink WHERE  ClientName LIKE "
        "'$' OR Phone LIKE '$' OR HomeTel LIKE '$' OR QQ LIKE '$' OR SNAME LIKE '$' OR Nick LIKE '$' OR TEL "
        "LIKE '$' OR FLD11 LIKE '$') Order By ID DESC",
        "SELECT ID FROM vClient WHERE ClientName LIKE '$' AND FLD1 NOT LIKE '$' Order By ID",
        "SELECT COUNT(*) FROM ClientLink WHERE sMemo LIKE '$'",
    };
    const std::string narrowed = fx.dialect() == Dialect::SQLite ? "_trigram" : "ILIKE";
    for (const auto &shape : shapes) {
        for (const auto &pattern : patterns) {
            std::string sql = shape;
            for (std::size_t at = sql.find('$'); at != std::string::npos; at = sql.find('$', at + pattern.size()))
                sql.replace(at, 1, pattern);
            EXPECT_EQ(rows(fx, sql, true), rows(fx, sql, false)) << sql;
            // Narrowed exactly when the pattern has a run of three characters.
            const bool runOfThree = pattern != "%" && pattern != "%[%" && pattern != "%张三%" &&
                                    pattern != "%13%80%" && pattern != "abc[";
            EXPECT_EQ(printed(fx, sql).find(narrowed) != std::string::npos, runOfThree) << sql;
        }
    }
    EXPECT_EQ(rows(fx, "SELECT COUNT(*) FROM ClientLink WHERE Phone LIKE '%1380%' OR QQ LIKE '%1380%'", true),
              (std::vector<std::string>{"4|"})); // 300, 302, 303 and the fixture's 张三
}

// A user who sees few clients reads from their keys; the rows are those of
// the visibility condition alone, for every kind of limit, table and view.
TEST(Rewrites, KeysOfFewClientsGiveTheRowsOfTheVisibilityLimit) {
    Fixture fx;
    fx.exec("INSERT INTO xSRoleD (SRoleID, UUID) VALUES (1, 1)");
    fx.exec("INSERT INTO ClientShare (CID, UUID) VALUES (42, 2), (1, 3)");
    fx.exec("INSERT INTO ClientRec (CID, sTitle, sTime) VALUES (1, 'a', '2024-01-06 10:00:00'), "
            "(2, 'b', '2024-01-07 10:00:00'), (42, 'c', '2024-02-01 10:00:00'), (42, 'd', '2024-02-02 10:00:00')");
    auto scope = [](RowScope::Reads reads, std::int64_t user, std::int64_t org, std::int64_t role) {
        RowScope s;
        s.reads = reads;
        s.userId = user;
        s.orgId = org;
        s.searchRoleId = role;
        s.ownerRule = true;
        s.selfRows = true;
        return s;
    };
    const struct {
        RowScope scope;
        const char *clients; // what vClient shows him
    } users[] = {
        {scope(RowScope::Reads::Own, 2, 0, 0), "2|42|"},
        {scope(RowScope::Reads::Own, 2, 0, 1), "1|2|42|"},
        {scope(RowScope::Reads::Department, 3, 2, 0), "1|42|"},
        {scope(RowScope::Reads::Own, 9, 0, 0), ""},
    };
    const std::vector<std::string> statements = {
        "SELECT TOP 1000 ID FROM vClient WHERE 1=1 Order By ID",
        "SELECT TOP 1000 * FROM vClientRec WHERE 1=1 AND sTime >= '2024-01-01' Order By sTime DESC",
        "SELECT ID FROM Client WHERE ID IN (SELECT CID FROM ClientRec) ORDER BY ID",
        "SELECT CID, UUID FROM ClientShare ORDER BY CID, UUID",
        "SELECT COUNT(*) FROM vClientLink",
    };
    for (const auto &u : users) {
        RowScope few = u.scope;
        few.fewClients = true;
        auto joined = [](const Fixture::Outcome &o) {
            std::string out;
            for (const auto &row : o.rows)
                for (const auto &v : row)
                    out += show(v) + "|";
            return out;
        };
        for (const auto &sql : statements) {
            const auto plain = fx.run(sql, u.scope), keyed = fx.run(sql, few);
            ASSERT_EQ(plain.error, "") << sql;
            ASSERT_EQ(keyed.error, "") << sql;
            EXPECT_EQ(joined(keyed), joined(plain)) << u.scope.userId << ": " << sql;
        }
        EXPECT_EQ(joined(fx.run(statements[0], few)), std::string(u.clients)) << u.scope.userId;
    }
}

// A sub-select of client keys on limited clients is read unlimited only when
// its condition cannot fail: run on rows the user may not see, an error would
// tell him of them.
TEST(Rewrites, SubSelectsOfClientKeysStayLimitedWhereTheirConditionCanFail) {
    Fixture fx;
    RowScope own;
    own.reads = RowScope::Reads::Own;
    own.userId = 2;
    const std::string limited = R"("ClientLink"."CID" IN (SELECT)";
    const struct {
        const char *condition;
        bool unlimited;
    } cases[] = {
        {"Phone LIKE '%1380%' OR SNAME LIKE 'zs%'", true},
        {"SNAME = 'Bob' AND CID <> 5", true},
        {"1/(CASE WHEN Phone='139' THEN 0 ELSE 1 END)=1", false},
        {"Phone = 139", false}, // the text column converted on every row
        {"CAST(Phone AS int) > 0", false},
    };
    for (const auto &c : cases) {
        const std::string sql =
            std::string("SELECT ID FROM vClient WHERE ID IN (SELECT CID FROM ClientLink WHERE ") + c.condition + ")";
        auto batch = fx.translator().translate(sql, own);
        ASSERT_TRUE(batch.ok()) << sql << ": " << batch.error().message;
        const std::string &printed = std::get<Statement>(batch->items.at(0)).sql;
        EXPECT_EQ(printed.find(limited) == std::string::npos, c.unlimited) << sql << "\n" << printed;
    }
}

} // namespace
} // namespace qm::tsql::testing
