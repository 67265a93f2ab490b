// What only PostgreSQL shows: result columns named and typed as on SQLite
// whatever PostgreSQL's own types are, and one prepared statement per shape.
// The shared translate-and-run cases are translate_run_test.cpp, built for
// this engine too.

#include <gtest/gtest.h>

#include <sstream>

#include "backends/postgres/pg_connection.h"
#include "fixture.h"
#include "pg_test_support.h"

namespace qm::tsql::testing {
namespace {

// Result columns keep the catalogue's spelling and the analysed types,
// whatever PostgreSQL's own types are (citext, numeric, bigint).
TEST(PgTranslate, ResultColumnsAsOnSqlite) {
    Fixture fx;
    using CT = wire::ColumnType;
    auto r = fx.translator().translate("SELECT TOP 1 ID, clientname, NoGetMoney, INDATE, NextDate, "
                                       "ISNULL(UUID,'')+1 AS n FROM client ORDER BY ID");
    ASSERT_TRUE(r.ok()) << r.error().message;
    const auto &s = std::get<Statement>(r->items[0]);
    EXPECT_EQ(s.resultTypes, (std::vector<CT>{CT::Integer, CT::Text, CT::Money, CT::DateTime, CT::Date,
                                              CT::Integer}));
    wire::PacketWriter packet;
    ASSERT_TRUE(fx.connection().execute(s, &packet).ok());
    auto table = postgres::testing::readPacket(packet.finish());
    std::vector<std::string> names;
    for (const auto &c : table.columns)
        names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"ID", "clientname", "NoGetMoney", "INDATE", "NextDate", "n"}));
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(table.rows[0][3], Value{std::string("2024-01-06 09:00:00")});
    EXPECT_EQ(table.rows[0][4], Value{std::string("2024-01-07")});
    EXPECT_EQ(table.rows[0][5], Value{std::int64_t{2}});
}

// A cached shape is one prepared statement; every later literal is still
// converted and checked before it binds.
TEST(PgTranslate, CachedShapeStillChecksEachLiteral) {
    Fixture fx;
    auto &pg = static_cast<postgres::PostgresConnection &>(fx.connection());
    const std::size_t before = pg.preparedCount(); // the fixture's own statements
    ASSERT_EQ(fx.run("INSERT xLog(UUID,MSG) VALUES('5','a')").error, "");
    EXPECT_NE(fx.run("INSERT xLog(UUID,MSG) VALUES('x5','a')").error, "");
    ASSERT_EQ(fx.run("INSERT xLog(UUID,MSG) VALUES('6','b')").error, "");
    EXPECT_EQ(show(fx.value("SELECT SUM(UUID) FROM xLog")), "11");
    // The insert and the sum: one prepared statement per shape.
    EXPECT_EQ(pg.preparedCount() - before, 2u);
}

// SQL Server puts NULLs first; PostgreSQL is told so only for a column that
// may hold one, so that a key's index gives the order of the others.
TEST(PgTranslate, NullsArePlacedOnlyWhereAColumnMayBeNull) {
    Fixture fx;
    struct Case {
        const char *query;
        const char *order; // the end of the printed statement
    };
    const Case cases[] = {
        {"SELECT TOP 10 * FROM vClient Order By ID DESC", "ORDER BY \"vClient\".\"ID\" DESC LIMIT $1"},
        {"SELECT ID FROM Client Order By UUID DESC", "ORDER BY \"Client\".\"UUID\" DESC NULLS LAST"},
        {"SELECT ID FROM vClient Order By LDATE", "ORDER BY \"vClient\".\"LDATE\" NULLS FIRST"},
        {"SELECT ID FROM ClientLink Order By CID", "ORDER BY \"ClientLink\".\"CID\""},
        // Through a derived table, as the server's row limits read a view.
        {"SELECT TOP 10 * FROM (SELECT * FROM vClient) v Order By ID DESC", "ORDER BY \"v\".\"ID\" DESC LIMIT $1"},
        {"SELECT TOP 10 * FROM (SELECT ID AS k FROM vClient) v Order By k DESC", "ORDER BY \"v\".\"k\" DESC LIMIT $1"},
        {"SELECT l.CID FROM Client c LEFT JOIN ClientLink l ON l.CID=c.ID Order By l.CID",
         "ORDER BY \"l\".\"CID\" NULLS FIRST"},
    };
    for (const auto &c : cases) {
        auto r = fx.translator().translate(c.query);
        ASSERT_TRUE(r.ok()) << r.error().message;
        const std::string &sql = std::get<Statement>(r->items[0]).sql;
        const std::string order = c.order;
        EXPECT_EQ(sql.substr(sql.size() - std::min(sql.size(), order.size())), order) << sql;
    }
}

} // namespace
} // namespace qm::tsql::testing
