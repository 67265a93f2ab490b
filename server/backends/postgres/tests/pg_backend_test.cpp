// PostgresConnection against the throwaway cluster: every column type in and
// out, the server's own messages, a failed transaction's commit and the
// prepared-statement cache. The contract both engines keep is
// backends/tests/contract_test.cpp.
#include <gtest/gtest.h>

#include "pg_test_support.h"

namespace qm::postgres::testing {
namespace {

using wire::ColumnType;

// Each test connects to the scratch cluster through a PostgresDatabase, so statements run through
// the same pool and lease path the service uses.
class PgBackend : public ::testing::Test {
protected:
    // Without a scratch cluster every test stops here rather than failing on its first statement.
    void SetUp() override { ASSERT_TRUE(m_scratch.ok()); }

    std::unique_ptr<PostgresDatabase> open(RowMode mode = RowMode::SingleRow,
                                           std::size_t cacheSize = 256) {
        DatabaseOptions o;
        o.url = m_scratch.url();
        // Two sessions are enough because each test holds at most one lease at a time.
        o.poolSize = 2;
        o.connection.rowMode = mode;
        o.connection.statementCacheSize = cacheSize;
        auto db = PostgresDatabase::open(o);
        EXPECT_TRUE(db) << db.error().message;
        return db ? std::move(*db) : nullptr;
    }

    // A null writer asks execute for no rows, only the count of changed rows.
    static void run(Connection &c, const std::string &text, std::vector<Value> params = {}) {
        auto r = c.execute(sql(text, std::move(params)), nullptr);
        ASSERT_TRUE(r) << text << ": " << r.error().message;
    }

    // Returns an empty table after a failure, so callers' size checks fail instead of reading rows
    // that aren't there.
    static PacketTable query(Connection &c, Statement s) {
        wire::PacketWriter out;
        auto r = c.execute(s, &out);
        EXPECT_TRUE(r) << s.sql << ": " << (r ? "" : r.error().message);
        if (!r)
            return {};
        EXPECT_EQ(*r, 0) << "a query changes no rows";
        return readPacket(out.finish());
    }

    static std::int64_t count(Connection &c, const std::string &table) {
        auto v = c.scalar(sql("SELECT count(*) FROM " + table));
        EXPECT_TRUE(v) << v.error().message;
        // -1 marks a failed count and can never equal a real row count.
        return v ? std::get<std::int64_t>(*v) : -1;
    }

    ScratchDatabase m_scratch;
};

struct TypeCase {
    const char *sqlType;
    Value in;
    ColumnType type;
    // out can differ from in: a string "12" comes back as the integer 12, and char(3) pads "ab" to
    // "ab ".
    Value out; // as it comes back
};

// Every column type the schema uses, in and out, through execute (both row
// modes), scalar and describe.
TEST_F(PgBackend, ValuesRoundTripWithTheirPacketTypes) {
    const wire::Bytes md5{0x90, 0x01, 0x50, 0x98, 0x00, 0x5c, 0x27, 0xff};
    // Some inputs cross types on purpose: true into an integer column comes back as 1, a date into
    // a timestamp column gains 00:00:00, a timestamp with a fraction loses it, and a null stays
    // null in any column.
    const TypeCase cases[] = {
        {"smallint", std::int64_t{-7}, ColumnType::Integer, std::int64_t{-7}},
        {"integer", std::string("12"), ColumnType::Integer, std::int64_t{12}},
        {"bigint", std::int64_t{9'000'000'000'123}, ColumnType::Integer,
         std::int64_t{9'000'000'000'123}},
        {"integer", true, ColumnType::Integer, std::int64_t{1}},
        {"real", 1.5, ColumnType::Float, 1.5},
        {"double precision", 0.1, ColumnType::Float, 0.1},
        {"numeric(18,2)", std::string("1234.56"), ColumnType::Money, 1234.56},
        {"money", std::string("12.5"), ColumnType::Money, 12.5},
        {"text", std::string("客户 O'Neil \\ 《a》"), ColumnType::Text,
         std::string("客户 O'Neil \\ 《a》")},
        {"varchar(50)", std::string("abc"), ColumnType::Text, std::string("abc")},
        {"char(3)", std::string("ab"), ColumnType::Text, std::string("ab ")},
        {"citext", std::string("MiXeD"), ColumnType::Text, std::string("MiXeD")},
        {"date", std::string("2024-02-29"), ColumnType::Date, std::string("2024-02-29")},
        {"timestamp", std::string("2024-01-05 13:45:12.987"), ColumnType::DateTime,
         std::string("2024-01-05 13:45:12")},
        {"timestamp", std::string("2024-01-05"), ColumnType::DateTime,
         std::string("2024-01-05 00:00:00")},
        {"boolean", true, ColumnType::Boolean, true},
        {"boolean", std::string("0"), ColumnType::Boolean, false},
        {"bytea", md5, ColumnType::Bytes, md5},
        {"integer", wire::Null{}, ColumnType::Integer, wire::Null{}},
    };
    // Both row modes share the scratch database, so each pass opens its own pool and starts from a
    // new public schema.
    for (RowMode mode : {RowMode::SingleRow, RowMode::WholeResult}) {
        auto db = open(mode);
        ASSERT_TRUE(db);
        auto lease = db->acquire();
        ASSERT_TRUE(lease) << lease.error().message;
        Connection &c = **lease;
        // Clears the previous pass's rt tables so the same table names can be created again.
        run(c, "DROP SCHEMA public CASCADE");
        run(c, "CREATE SCHEMA public");
        run(c, "CREATE EXTENSION citext");
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const TypeCase &tc = cases[i];
            SCOPED_TRACE(std::string(tc.sqlType) + " case " + std::to_string(i) +
                         (mode == RowMode::SingleRow ? " single-row" : " whole-result"));
            // A table per case: a statement prepared once keeps the parameter
            // types it was prepared with, even when its table is made anew.
            const std::string table = "rt" + std::to_string(i);
            run(c, "CREATE TABLE " + table + " (v " + tc.sqlType + ")");
            run(c, "INSERT INTO " + table + " VALUES ($1)", {tc.in});

            // execute reports the packet type and the converted cell; scalar below must agree with
            // it, and so must the column type describe reports.
            PacketTable t = query(c, sql("SELECT v FROM " + table));
            ASSERT_EQ(t.columns.size(), 1u);
            EXPECT_EQ(t.columns[0], (wire::Column{"v", tc.type}));
            ASSERT_EQ(t.rows.size(), 1u);
            EXPECT_EQ(t.rows[0][0], tc.out);

            auto v = c.scalar(sql("SELECT v FROM " + table));
            ASSERT_TRUE(v) << v.error().message;
            EXPECT_EQ(*v, tc.out);

            // describe reads the table definitions, so this checks that the packet type from the
            // table matches the one from the result.
            auto tables = c.describe();
            ASSERT_TRUE(tables) << tables.error().message;
            const TableInfo *info = nullptr;
            for (const auto &ti : *tables)
                if (ti.name == table)
                    info = &ti;
            ASSERT_TRUE(info);
            EXPECT_FALSE(info->isView);
            ASSERT_EQ(info->columns.size(), 1u);
            EXPECT_EQ(info->columns[0].name, "v");
            EXPECT_EQ(info->columns[0].type, tc.type);
        }
    }
}

TEST_F(PgBackend, TranslatorResultTypesOverrideTheEngines) {
    auto db = open();
    auto lease = db->acquire();
    ASSERT_TRUE(lease);
    Connection &c = **lease;
    struct Case {
        const char *select;
        ColumnType type;
        Value want;
    };
    // Each result type replaces the engine's own. The text "1" read as Boolean is true. '42' read
    // as Integer parses to 42. The integer 3 read as Money is the real 3.0. A timestamp read as
    // Date is cut to its date. 'n/a' can't convert and goes as text.
    const Case cases[] = {
        {"SELECT 1", ColumnType::Boolean, true},
        {"SELECT '42'::text", ColumnType::Integer, std::int64_t{42}},
        {"SELECT 3", ColumnType::Money, 3.0},
        {"SELECT now()::timestamp", ColumnType::Date, Value{}}, // only the shape is checked
        {"SELECT 'n/a'::text", ColumnType::Integer, std::string("n/a")},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.select);
        Statement s = sql(tc.select);
        s.resultTypes = {tc.type};
        PacketTable t = query(c, s);
        ASSERT_EQ(t.rows.size(), 1u);
        EXPECT_EQ(t.columns[0].type, tc.type);
        // now() has no fixed value, so only the ten characters of a date are checked.
        if (tc.type == ColumnType::Date) {
            const auto *text = std::get_if<std::string>(&t.rows[0][0]);
            ASSERT_TRUE(text);
            EXPECT_EQ(text->size(), 10u) << *text;
        } else {
            EXPECT_EQ(t.rows[0][0], tc.want);
        }
    }
}

TEST_F(PgBackend, CommitAfterAFailureIsAnError) {
    auto db = open();
    auto lease = db->acquire();
    ASSERT_TRUE(lease);
    Connection &c = **lease;
    // The UNIQUE constraint makes the second insert of 'b' fail inside the transaction.
    run(c, "CREATE TABLE t (name text UNIQUE)");

    // A batch whose second statement fails must not keep its first: the
    // server turns COMMIT into ROLLBACK, and that is no success.
    ASSERT_TRUE(c.begin());
    run(c, "INSERT INTO t VALUES ('b')");
    EXPECT_FALSE(c.execute(sql("INSERT INTO t VALUES ('b')"), nullptr));
    auto committed = c.commit();
    ASSERT_FALSE(committed);
    EXPECT_NE(committed.error().message.find("rolled back"), std::string::npos);
    // Zero rows shows that the first insert was undone along with the failed one.
    EXPECT_EQ(count(c, "t"), 0);
}

TEST_F(PgBackend, ServerErrorsComeBackWithTheServersMessage) {
    auto db = open();
    auto lease = db->acquire();
    ASSERT_TRUE(lease);
    Connection &c = **lease;
    // The constraint is named so that the server's message can be matched word for word.
    run(c, "CREATE TABLE client (clientname text CONSTRAINT client_name_unique UNIQUE)");
    run(c, "INSERT INTO client VALUES ('甲公司')");
    struct Case {
        const char *text;
        const char *message;
    };
    const Case cases[] = {
        {"INSERT INTO client VALUES ('甲公司')",
         "duplicate key value violates unique constraint \"client_name_unique\""},
        {"SELEC 1", "syntax error at or near \"SELEC\""},
        {"SELECT * FROM nosuchtable", "relation \"nosuchtable\" does not exist"},
        {"SELECT 1/0", "division by zero"},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.text);
        auto r = c.execute(sql(tc.text), nullptr);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().message.find(tc.message), std::string::npos) << r.error().message;
        // A server's refusal must not read as a lost session, which would send the client a
        // different kind of error.
        EXPECT_EQ(r.error().message.find("database unavailable"), std::string::npos);
    }
    // The refused duplicate left the single row in place.
    EXPECT_EQ(count(c, "client"), 1);
}

TEST_F(PgBackend, AnErrorAfterSomeRowsLeavesTheSessionUsable) {
    for (RowMode mode : {RowMode::SingleRow, RowMode::WholeResult}) {
        auto db = open(mode);
        auto lease = db->acquire();
        ASSERT_TRUE(lease);
        wire::PacketWriter out;
        // The rows for g = 1 and g = 2 (5 and 10) come back before g = 3 divides by zero, so the
        // error arrives partway through the result.
        auto r = (*lease)->execute(sql("SELECT 10 / (3 - g) FROM generate_series(1, 5) g"), &out);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().message.find("division by zero"), std::string::npos);
        // A statement right after shows that the half-read result was fully drained.
        auto v = (*lease)->scalar(sql("SELECT 7"));
        ASSERT_TRUE(v) << v.error().message;
        EXPECT_EQ(*v, Value{std::int64_t{7}});
    }
}

TEST_F(PgBackend, TextWithANulCharacterIsRefusedNotCutShort) {
    auto db = open();
    auto lease = db->acquire();
    ASSERT_TRUE(lease);
    run(**lease, "CREATE TABLE t (v text)");
    // The explicit length 5 keeps the NUL and "cd" in the string; the insert must fail rather than
    // store "ab".
    auto r = (*lease)->execute(sql("INSERT INTO t VALUES ($1)", {std::string("ab\0cd", 5)}),
                               nullptr);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("NUL"), std::string::npos) << r.error().message;
    // Nothing was stored, not even the text up to the NUL.
    EXPECT_EQ(count(**lease, "t"), 0);
}

TEST_F(PgBackend, EachStatementIsPreparedOncePerSessionAndTheCacheIsBounded) {
    // A cache of three statements keeps the eviction below within reach.
    auto db = open(RowMode::SingleRow, 3);
    auto lease = db->acquire();
    ASSERT_TRUE(lease);
    Connection &c = **lease;
    run(c, "CREATE TABLE t (k integer)");
    const std::string insert = "INSERT INTO t VALUES ($1)";
    // Five runs of the same text with different values should leave one prepared statement, not
    // five.
    for (std::int64_t k = 0; k < 5; ++k)
        run(c, insert, {k});
    const Statement prepared =
        sql("SELECT count(*) FROM pg_prepared_statements WHERE statement = $1", {insert});
    auto same = c.scalar(prepared);
    ASSERT_TRUE(same) << same.error().message;
    // Matching on the statement's text counts only the insert, not this query's own statement.
    EXPECT_EQ(*same, Value{std::int64_t{1}});

    // Six distinct SELECTs overflow the three slots, so the older statements must leave the cache
    // and the server.
    for (int i = 0; i < 6; ++i)
        run(c, "SELECT " + std::to_string(i));
    auto all = c.scalar(sql("SELECT count(*) FROM pg_prepared_statements"));
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, Value{std::int64_t{3}}) << "evicted statements are deallocated";
    // All five inserts ran, whether or not their statement stayed prepared.
    EXPECT_EQ(count(c, "t"), 5);
}

// The views are redefined by a schema upgrade while sessions keep their
// prepared statements. A statement that fails for that before anything ran
// is prepared again and run, outside a transaction or as a transaction's
// first statement.
TEST_F(PgBackend, AStatementWhoseViewChangedIsPreparedAgain) {
    auto db = open();
    auto lease = db->acquire();
    ASSERT_TRUE(lease);
    Connection &c = **lease;
    // One Statement for every pass, so each run after the first finds the statement prepared for
    // an earlier definition of v.
    const Statement select = sql("SELECT * FROM v");
    const char *definitions[] = {
        "CREATE VIEW v AS SELECT 1 AS a",
        "CREATE VIEW v AS SELECT 1 AS a, 'x'::text AS b",
        "CREATE VIEW v AS SELECT 'x'::text AS a, 2 AS b, 3 AS c",
    };
    for (std::size_t i = 0; i < std::size(definitions); ++i) {
        SCOPED_TRACE(definitions[i]);
        // IF EXISTS lets the first pass start with no view at all.
        run(c, "DROP VIEW IF EXISTS v");
        run(c, definitions[i]);
        // Even passes run the select as the transaction's first statement, odd passes outside a
        // transaction, so both cases of the retry are covered.
        if (i % 2 == 0) {
            ASSERT_TRUE(c.begin());
            // The view has i + 1 columns, so the count shows the statement was prepared again
            // against the new definition.
            EXPECT_EQ(query(c, select).columns.size(), i + 1);
            ASSERT_TRUE(c.commit());
        } else {
            EXPECT_EQ(query(c, select).columns.size(), i + 1);
        }
    }
}

} // namespace
} // namespace qm::postgres::testing
