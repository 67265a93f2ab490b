// Writers take turns in arrival order; readers never wait for them.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "backends/sqlite/sqlite_database.h"
#include "backends/sqlite/write_queue.h"

namespace qm::sqlite {
namespace {

using namespace std::chrono_literals;
using wire::Value;

// Polls every millisecond with no time limit, so a condition that never holds hangs the test
// instead of failing it.
void waitUntil(const std::function<bool()> &done) {
    while (!done())
        std::this_thread::sleep_for(1ms);
}

TEST(WriteQueue, TurnsGoInArrivalOrder) {
    WriteQueue queue;
    // The main thread takes the turn first so that every writer thread has to queue behind it.
    ASSERT_TRUE(queue.enter(1s));
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread> writers;
    for (int i = 0; i < 5; ++i) {
        writers.emplace_back([&, i] {
            ASSERT_TRUE(queue.enter(10s));
            {
                std::lock_guard lock(mutex);
                order.push_back(i);
            }
            queue.leave();
        });
        // The next writer arrives only once this one is queued.
        waitUntil([&] { return queue.waiting() == static_cast<std::size_t>(i + 1); });
    }
    // Handing the turn on releases writer 0, which passes it down the queue; the order is fixed
    // because each writer was queued before the next was started.
    queue.leave();
    for (auto &t : writers)
        t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(WriteQueue, WaiterThatGivesUpLeavesTheQueueUsable) {
    WriteQueue queue;
    ASSERT_TRUE(queue.enter(1s));
    bool impatient = true;
    // With the turn held, a 20 ms wait times out, and the waiter must take itself off the list,
    // which waiting() returning 0 confirms.
    std::thread([&] { impatient = queue.enter(20ms); }).join();
    EXPECT_FALSE(impatient);
    EXPECT_EQ(queue.waiting(), 0u);

    bool patient = false;
    std::thread next([&] {
        patient = queue.enter(10s);
        if (patient)
            queue.leave();
    });
    // Waiting until the thread is queued makes leave() hand the turn over instead of freeing it.
    waitUntil([&] { return queue.waiting() == 1; });
    queue.leave();
    next.join();
    EXPECT_TRUE(patient);
    // Nobody holds it now: entering does not wait at all.
    EXPECT_TRUE(queue.enter(0ms));
    queue.leave();
}

// Each test gets its own database file named after the test, and leftover WAL and shared-memory
// files from earlier runs are removed first.
class SqliteWriteTurnTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::path dir = std::filesystem::path(QM_TEST_TMP) / "sqlite_write_turn";
        std::filesystem::create_directories(dir);
        const std::string path =
            (dir / ::testing::UnitTest::GetInstance()->current_test_info()->name()).string();
        for (const char *suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(path + suffix);
        DatabaseOptions options;
        options.path = path;
        options.poolSize = 8;
        // Short, so that a request stuck behind a lock fails the test quickly.
        options.busyTimeoutMs = 300;
        auto db = SqliteDatabase::open(options);
        ASSERT_TRUE(db) << db.error().message;
        database = std::move(*db);
        auto c = lease();
        // Row 1 starts at N = 0; the tests below count from that value.
        run(*c, "CREATE TABLE Counter (ID INTEGER PRIMARY KEY, N INT)");
        run(*c, "INSERT INTO Counter (ID, N) VALUES (1, 0)");
    }

    // A failed acquire is recorded as a test failure and yields a default-constructed Lease.
    Lease lease() {
        auto l = database->acquire();
        EXPECT_TRUE(l) << l.error().message;
        return l ? std::move(*l) : Lease{};
    }

    // ASSERT inside a helper only returns from the helper; the calling test carries on.
    static void run(Connection &c, const std::string &sql) {
        auto r = c.execute(Statement{sql, {}, {}}, nullptr);
        ASSERT_TRUE(r) << sql << ": " << r.error().message;
    }

    // Returns an empty Value when the query fails, so the caller's comparison fails rather than
    // throwing.
    static Value counter(Connection &c) {
        auto v = c.scalar(Statement{"SELECT N FROM Counter WHERE ID = 1", {}, {}});
        EXPECT_TRUE(v) << v.error().message;
        return v ? *v : Value{};
    }

    std::unique_ptr<SqliteDatabase> database;
};

// writes() goes by the kind of statement, not its effect: the DELETE that matches no row still
// counts as a write, and an unknown table gives an error rather than false.
TEST_F(SqliteWriteTurnTest, WritesTellsStatementsThatChangeTheDatabase) {
    auto c = lease();
    const std::vector<std::pair<const char *, bool>> cases = {
        {"SELECT N FROM Counter", false},
        {"SELECT COUNT(*) FROM Counter WHERE ID IN (SELECT ID FROM Counter)", false},
        {"UPDATE Counter SET N = 1", true},
        {"INSERT INTO Counter (N) SELECT N FROM Counter", true},
        {"DELETE FROM Counter WHERE 1 = 0", true},
        {"CREATE TABLE Other (x INT)", true},
    };
    for (const auto &[sql, writes] : cases) {
        auto w = c->writes(Statement{sql, {}, {}});
        ASSERT_TRUE(w) << sql << ": " << w.error().message;
        EXPECT_EQ(*w, writes) << sql;
    }
    EXPECT_FALSE(c->writes(Statement{"SELECT * FROM NoSuchTable", {}, {}}));
}

// The reader sees 0 while the update is uncommitted, and 5 once the writer commits and the
// reader's own read transaction has ended.
TEST_F(SqliteWriteTurnTest, ReaderRunsBesideAnOpenWriteTransaction) {
    auto writer = lease();
    ASSERT_TRUE(writer->begin());
    run(*writer, "UPDATE Counter SET N = 5");

    auto reader = lease();
    auto begun = reader->beginRead();
    ASSERT_TRUE(begun) << begun.error().message;
    EXPECT_EQ(counter(*reader), Value{std::int64_t{0}}); // the last committed state
    ASSERT_TRUE(reader->commit());

    ASSERT_TRUE(writer->commit());
    EXPECT_EQ(counter(*reader), Value{std::int64_t{5}});
}

// The write inside a read transaction holds the write turn until commit, so another connection's
// begin() fails with "database is locked" within the 300 ms busy timeout.
TEST_F(SqliteWriteTurnTest, WriteInAReadTransactionTakesTheTurnUntilItEnds) {
    auto upgraded = lease();
    ASSERT_TRUE(upgraded->beginRead());
    run(*upgraded, "UPDATE Counter SET N = 7");

    auto other = lease();
    auto blocked = other->begin();
    ASSERT_FALSE(blocked);
    EXPECT_NE(blocked.error().message.find("database is locked"), std::string::npos);

    ASSERT_TRUE(upgraded->commit());
    ASSERT_TRUE(other->begin());
    EXPECT_EQ(counter(*other), Value{std::int64_t{7}});
    ASSERT_TRUE(other->rollback());
}

TEST_F(SqliteWriteTurnTest, StaleReadTransactionCannotWriteOverANewerCommit) {
    auto stale = lease();
    ASSERT_TRUE(stale->beginRead());
    // This first read fixes the snapshot at N = 0 before the other connection commits 3.
    EXPECT_EQ(counter(*stale), Value{std::int64_t{0}});

    auto writer = lease();
    ASSERT_TRUE(writer->begin());
    run(*writer, "UPDATE Counter SET N = 3");
    ASSERT_TRUE(writer->commit());

    // Writing from the old snapshot would lose the 3: refused, not applied.
    EXPECT_FALSE(stale->execute(Statement{"UPDATE Counter SET N = N + 1", {}, {}}, nullptr));
    ASSERT_TRUE(stale->rollback());
    // The refused writer gave its turn back.
    ASSERT_TRUE(writer->begin());
    EXPECT_EQ(counter(*writer), Value{std::int64_t{3}});
    ASSERT_TRUE(writer->commit());
}

// Eight threads each run 25 read, increment and write rounds in transactions; a lost update would
// leave the counter below 8 × 25 = 200, and any failed begin, read, update or commit counts as a
// failure.
TEST_F(SqliteWriteTurnTest, ConcurrentReadModifyWriteLosesNoUpdate) {
    constexpr int kThreads = 8, kRounds = 25;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                auto c = lease();
                bool ok = c && c->begin().ok();
                auto v = ok ? c->scalar(Statement{"SELECT N FROM Counter WHERE ID = 1", {}, {}})
                            : Result<Value>(Error{"no transaction"});
                ok = ok && v.ok();
                if (ok) {
                    // std::get throws if the Value does not hold a 64-bit integer.
                    const auto n = std::get<std::int64_t>(*v);
                    ok = c->execute(Statement{"UPDATE Counter SET N = ?1 WHERE ID = 1",
                                              {std::int64_t{n + 1}}, {}},
                                    nullptr)
                             .ok() &&
                         c->commit().ok();
                }
                if (!ok)
                    ++failures;
            }
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    auto c = lease();
    EXPECT_EQ(counter(*c), Value{std::int64_t{kThreads * kRounds}});
}

} // namespace
} // namespace qm::sqlite
