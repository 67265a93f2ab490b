/*
 * Exercises the SQLite backend through its pool. Each fixture test gets a fresh file named after
 * the test and a pool of two. The onOpen hook counts opens and registers twice(), and the test
 * holds one lease on a small schema. The tests check the declared-type mapping, cells read back
 * from packets, translator types overriding inferred ones, the hook on every pooled connection,
 * acquire waiting for a returned lease, and failure on an unopenable path.
 */
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "backends/sqlite/column_types.h"
#include "backends/sqlite/sqlite_database.h"
#include "packet_table.h"

namespace qm::sqlite {
namespace {

using wire::ColumnType;
using wire::Value;

std::string freshPath(const std::string &name) {
    std::filesystem::path dir = std::filesystem::path(QM_TEST_TMP) / "sqlite_backend";
    std::filesystem::create_directories(dir);
    auto path = dir / (name + ".sqlite");
    // The WAL side files are removed too, so a previous run's data cannot reappear.
    for (const char *suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path.string() + suffix);
    return path.string();
}

class SqliteBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        // Parameterized test names contain '/', which would make the path a subdirectory.
        for (char &c : name)
            if (c == '/')
                c = '_';
        DatabaseOptions options;
        options.path = freshPath(name);
        options.poolSize = 2;
        options.onOpen = [this](sqlite3 *db) {
            // Counts real connection opens; reusing an idle connection does not add to it.
            ++opened;
            // Stands in for the translator's functions: proves the hook runs
            // on every connection before use.
            sqlite3_create_function(
                db, "twice", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                [](sqlite3_context *ctx, int, sqlite3_value **argv) {
                    sqlite3_result_int64(ctx, 2 * sqlite3_value_int64(argv[0]));
                },
                nullptr, nullptr);
        };
        // Open makes the first connection (opened becomes 1); the acquire below takes that idle
        // one instead of opening another.
        auto db = SqliteDatabase::open(options);
        ASSERT_TRUE(db) << db.error().message;
        database = std::move(*db);
        auto lease = database->acquire();
        ASSERT_TRUE(lease) << lease.error().message;
        connection = std::move(*lease);
        exec("CREATE TABLE Client (ID INTEGER PRIMARY KEY, ClientName TEXT NOT NULL UNIQUE, "
             "UUID INT, NoGetMoney MONEY, INDATE DATETIME, NextDate DATE, IsKP BIT, "
             "Rate REAL, Photo BLOB)");
        exec("CREATE TABLE ClientLink (ID INTEGER PRIMARY KEY, "
             "CID INT NOT NULL REFERENCES Client(ID), SNAME TEXT)");
        exec("CREATE VIEW vClient AS SELECT ID, ClientName, UUID * 1 AS Owner FROM Client");
    }

    // Passing no packet writer runs the statement for its count alone; a failure is reported and
    // gives -1.
    std::int64_t exec(const std::string &sql, std::vector<Value> params = {}) {
        auto r = connection->execute(Statement{sql, std::move(params), {}}, nullptr);
        EXPECT_TRUE(r) << sql << ": " << (r ? "" : r.error().message);
        return r ? *r : -1;
    }

    // Passing empty column types leaves the backend to use declared types or the first row.
    testing::PacketTable query(const Statement &statement) {
        wire::PacketWriter writer;
        auto r = connection->execute(statement, &writer);
        EXPECT_TRUE(r) << statement.sql << ": " << (r ? "" : r.error().message);
        auto bytes = writer.finish();
        std::string error;
        auto table = testing::readPacket(bytes, &error);
        EXPECT_EQ(error, "");
        return table;
    }

    int opened = 0;
    std::unique_ptr<SqliteDatabase> database;
    Lease connection;
};

TEST(SqliteColumnTypes, DeclaredTypesMapToPacketTypes) {
    const std::vector<std::pair<const char *, ColumnType>> cases = {
        {"INTEGER", ColumnType::Integer},
        {"int", ColumnType::Integer},
        {"bigint", ColumnType::Integer},
        {"SMALLINT", ColumnType::Integer},
        {"REAL", ColumnType::Float},
        {"float", ColumnType::Float},
        {"DOUBLE PRECISION", ColumnType::Float},
        {"MONEY", ColumnType::Money},
        {"decimal(18,2)", ColumnType::Money},
        {"NUMERIC", ColumnType::Money},
        {"DATE", ColumnType::Date},
        {"DATETIME", ColumnType::DateTime},
        {"timestamp", ColumnType::DateTime},
        {"BIT", ColumnType::Boolean},
        {"BOOLEAN", ColumnType::Boolean},
        {"BLOB", ColumnType::Bytes},
        {"TEXT", ColumnType::Text},
        {"NVARCHAR(50)", ColumnType::Text},
        {"", ColumnType::Text},
    };
    // An empty declaration, as in an expression column, maps to Text.
    for (const auto &[decl, type] : cases)
        EXPECT_EQ(columnTypeFromDecl(decl), type) << decl;
}

TEST_F(SqliteBackendTest, RowsCarryDeclaredTypesAndValues) {
    exec("INSERT INTO Client (ClientName, UUID, NoGetMoney, INDATE, NextDate, IsKP, Rate, Photo) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
         {std::string("甲公司"), std::int64_t{5}, 12.5, std::string("2024-03-01 08:30:00"),
          std::string("2024-03-09"), true, 0.25, wire::Bytes{1, 2, 3}});
    // The second row sets only ClientName, so every other column is checked for null below.
    exec("INSERT INTO Client (ClientName) VALUES ('乙')");

    auto t = query(Statement{"SELECT ClientName, UUID, NoGetMoney, INDATE, NextDate, IsKP, Rate, "
                             "Photo FROM Client ORDER BY ID",
                             {},
                             {}});
    std::vector<wire::Column> expected = {
        {"ClientName", ColumnType::Text},  {"UUID", ColumnType::Integer},
        {"NoGetMoney", ColumnType::Money}, {"INDATE", ColumnType::DateTime},
        {"NextDate", ColumnType::Date},    {"IsKP", ColumnType::Boolean},
        {"Rate", ColumnType::Float},       {"Photo", ColumnType::Bytes},
    };
    EXPECT_EQ(t.columns, expected);
    ASSERT_EQ(t.rows.size(), 2u);
    std::vector<Value> first = {std::string("甲公司"),
                                std::int64_t{5},
                                12.5,
                                std::string("2024-03-01 08:30:00"),
                                std::string("2024-03-09"),
                                true,
                                0.25,
                                wire::Bytes{1, 2, 3}};
    EXPECT_EQ(t.rows[0], first);
    // Index 0 is ClientName, the one column set, so the null check starts at 1.
    for (std::size_t i = 1; i < t.rows[1].size(); ++i)
        EXPECT_TRUE(wire::isNull(t.rows[1][i])) << i;
}

TEST_F(SqliteBackendTest, ExpressionColumnsTakeGivenTypesOrTheFirstRow) {
    exec("INSERT INTO Client (ClientName, UUID) VALUES ('a', 3)");
    // No declared type: the first row's storage class decides.
    auto t = query(Statement{"SELECT COUNT(*) AS n, 1.5 AS x, 'y' AS s FROM Client", {}, {}});
    EXPECT_EQ(t.columns,
              (std::vector<wire::Column>{
                  {"n", ColumnType::Integer}, {"x", ColumnType::Float}, {"s", ColumnType::Text}}));
    // Types from the translator win, and cells follow them.
    auto typed = query(Statement{
        "SELECT '7' AS n, 1 AS flag, 2 AS m, twice(UUID) AS d FROM Client",
        {},
        {ColumnType::Integer, ColumnType::Boolean, ColumnType::Money, ColumnType::Integer}});
    EXPECT_EQ(typed.columns[1].type, ColumnType::Boolean);
    ASSERT_EQ(typed.rows.size(), 1u);
    // The given types convert the cells: text '7' to 7, 1 to true, 2 to Money 2.0, and twice(3) to
    // 6.
    EXPECT_EQ(typed.rows[0], (std::vector<Value>{std::int64_t{7}, true, 2.0, std::int64_t{6}}));
}

TEST_F(SqliteBackendTest, EveryPooledConnectionRanTheOpenHook) {
    // The fixture's lease and a second one, opened now.
    auto second = database->acquire();
    ASSERT_TRUE(second);
    // One open came from SqliteDatabase::open and one from this acquire, because the pool had no
    // idle connection.
    EXPECT_EQ(opened, 2);
    for (Connection *c : {connection.get(), second->get()}) {
        auto d = c->scalar(Statement{"SELECT twice(21)", {}, {}});
        ASSERT_TRUE(d) << d.error().message;
        EXPECT_EQ(*d, Value{std::int64_t{42}});
    }
}

TEST_F(SqliteBackendTest, AcquireBeyondThePoolReusesAReturnedConnection) {
    // Pool of two: a third acquire waits until a lease comes back instead of
    // opening a third connection.
    auto second = database->acquire();
    ASSERT_TRUE(second);
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        // With both slots leased and none idle, this blocks in acquire's wait on m_returned.
        auto third = database->acquire();
        got = third.ok();
    });
    // Ending the lease runs release, which rolls back, parks the connection as idle and wakes the
    // waiter. If the waiter has not started waiting yet, it finds that idle connection directly.
    second->reset();
    waiter.join();
    EXPECT_TRUE(got);
    // The third acquire reused the returned connection, so no open was added.
    EXPECT_EQ(opened, 2);
}

TEST(SqliteDatabaseOpen, UnopenablePathIsAnError) {
    DatabaseOptions options;
    // The directory does not exist, so the first connection cannot be created and open fails at
    // once.
    options.path = "/nonexistent-dir/x/y.sqlite";
    auto db = SqliteDatabase::open(options);
    ASSERT_FALSE(db);
    EXPECT_NE(db.error().message.find("cannot open"), std::string::npos);
}

} // namespace
} // namespace qm::sqlite
